#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::string program_path(std::string_view program)
{
	return std::string(PROGRAM_DIR) + "/" + std::string(program) + PROGRAM_SUFFIX;
}

ProcessResult run_process(const std::string &path, std::string_view input,
                          double time_limit_seconds)
{
	// A program that stops reading early must not kill the test.
	std::signal(SIGPIPE, SIG_IGN);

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
	char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
	pid_t pid;
	int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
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
