#include "process.h"

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <thread>

namespace {

// An anonymous pipe of which only the child's end is inherited.
bool make_pipe(HANDLE &read_end, HANDLE &write_end, bool child_reads)
{
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	if (!CreatePipe(&read_end, &write_end, &inherit, 0))
		return false;
	SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
	return true;
}

void feed(HANDLE to_child, std::string_view input)
{
	while (!input.empty()) {
		DWORD n = 0;
		DWORD chunk = input.size() < 65536 ? static_cast<DWORD>(input.size()) : 65536;
		if (!WriteFile(to_child, input.data(), chunk, &n, nullptr))
			break; // the program stopped reading
		input.remove_prefix(n);
	}
	CloseHandle(to_child);
}

// Reads until every writer has closed the pipe.
void collect(HANDLE from_child, std::string *text)
{
	char buffer[65536];
	DWORD n = 0;
	while (ReadFile(from_child, buffer, sizeof buffer, &n, nullptr))
		text->append(buffer, n);
	CloseHandle(from_child);
}

} // namespace

// Each pipe has its own thread, so a program that writes much before it
// reads, or never reads at all, cannot stall the test.
ProcessResult run_process(const std::string &path, std::string_view input,
                          double time_limit_seconds)
{
	ProcessResult result;
	HANDLE in[2], out[2], err[2];
	if (!make_pipe(in[0], in[1], true))
		return result;
	if (!make_pipe(out[0], out[1], false)) {
		CloseHandle(in[0]);
		CloseHandle(in[1]);
		return result;
	}
	if (!make_pipe(err[0], err[1], false)) {
		for (HANDLE h : {in[0], in[1], out[0], out[1]})
			CloseHandle(h);
		return result;
	}

	STARTUPINFOA startup{};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = in[0];
	startup.hStdOutput = out[1];
	startup.hStdError = err[1];
	std::string command_line = '"' + path + '"';
	PROCESS_INFORMATION process{};
	BOOL spawned = CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
	                              nullptr, nullptr, &startup, &process);
	// The parent keeps only its own ends, so each pipe ends with the program.
	for (HANDLE h : {in[0], out[1], err[1]})
		CloseHandle(h);
	if (!spawned) {
		for (HANDLE h : {in[1], out[0], err[0]})
			CloseHandle(h);
		return result;
	}
	CloseHandle(process.hThread);

	std::thread feeder(feed, in[1], input);
	std::thread out_reader(collect, out[0], &result.out);
	std::thread err_reader(collect, err[0], &result.err);
	auto limit = static_cast<DWORD>(std::clamp(time_limit_seconds * 1000, 0.0, 4e9));
	bool timed_out = WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT;
	if (timed_out) {
		TerminateProcess(process.hProcess, 1);
		WaitForSingleObject(process.hProcess, INFINITE);
	}
	feeder.join();
	out_reader.join();
	err_reader.join();
	DWORD code = 0;
	if (!timed_out && GetExitCodeProcess(process.hProcess, &code))
		result.status = static_cast<int>(code);
	CloseHandle(process.hProcess);
	return result;
}

#else

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Not every C library declares it.
extern char **environ; // NOLINT(readability-redundant-declaration)

ProcessResult run_process(const std::string &path, std::string_view input,
                          double time_limit_seconds)
{
	return run_process(std::vector<std::string>{path}, input, time_limit_seconds);
}

ProcessResult run_process(const std::vector<std::string> &args, std::string_view input,
                          double time_limit_seconds)
{
	// A program that stops reading early must not kill the test.
	static_cast<void>(std::signal(SIGPIPE, SIG_IGN));

	int in[2], out[2], err[2];
	if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
		return {};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_adddup2(&actions, err[1], 2);
	for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
		posix_spawn_file_actions_addclose(&actions, fd);
	std::vector<char *> argv;
	argv.reserve(args.size() + 1);
	for (const auto &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(in[0]);
	close(out[1]);
	close(err[1]);
	ProcessResult result;
	if (spawned != 0) {
		close(in[1]);
		close(out[0]);
		close(err[0]);
		return result;
	}

	int to_child = in[1];
	if (input.empty()) {
		close(to_child);
		to_child = -1;
	}
	int from_out = out[0], from_err = err[0];
	auto deadline =
	    std::chrono::steady_clock::now() + std::chrono::duration<double>(time_limit_seconds);
	bool timed_out = false;
	while (from_out >= 0 || from_err >= 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0) {
			timed_out = true;
			break;
		}
		pollfd fds[3] = {
		    {to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
		if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
			break;
		if (to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
			ssize_t n = write(to_child, input.data(),
			                  input.size() < 65536 ? input.size() : 65536);
			if (n > 0)
				input.remove_prefix(static_cast<std::size_t>(n));
			if (n < 0 || input.empty()) {
				close(to_child);
				to_child = -1;
			}
		}
		for (auto [fd, text] :
		     {std::pair{&from_out, &result.out}, {&from_err, &result.err}}) {
			pollfd &p = fds[fd == &from_out ? 1 : 2];
			if (*fd < 0 || !(p.revents & (POLLIN | POLLERR | POLLHUP)))
				continue;
			char buffer[65536];
			ssize_t n = read(*fd, buffer, sizeof buffer);
			if (n > 0) {
				text->append(buffer, static_cast<std::size_t>(n));
			} else {
				close(*fd);
				*fd = -1;
			}
		}
	}
	for (int fd : {to_child, from_out, from_err})
		if (fd >= 0)
			close(fd);
	if (timed_out)
		kill(pid, SIGKILL);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (timed_out)
		result.status = -1;
	else if (WIFEXITED(status))
		result.status = WEXITSTATUS(status);
	else if (WIFSIGNALED(status))
		result.status = 128 + WTERMSIG(status);
	return result;
}

#endif
