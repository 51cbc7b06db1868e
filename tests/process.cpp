/*
 * Starts a child program, feeds its standard input while draining both outputs, and waits for it
 * within a time limit. On Windows, three inheritable pipes are built by hand, and one thread per
 * pipe moves the bytes while the calling thread waits for the process. Elsewhere the single-path
 * form wraps the path in an argument list, and a Child does the work against one deadline. A
 * program that cannot be started gives the default result, with status -1 and empty texts.
 */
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
	// If the child inherited the parent's end as well, it would hold a writer to its own input
	// open and never see the end of it.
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
		// A write may take fewer bytes than offered, so only the n accepted are dropped: 70000
		// bytes need at least two rounds, 65536 and then 4464.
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
	// The quotes keep a path with spaces together as the program's first argument.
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
	// The upper bound stays below INFINITE (4294967295), so a huge limit still times out; the
	// default 10 seconds becomes 10000 ms.
	auto limit = static_cast<DWORD>(std::clamp(time_limit_seconds * 1000, 0.0, 4e9));
	bool timed_out = WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT;
	if (timed_out) {
		TerminateProcess(process.hProcess, 1);
		WaitForSingleObject(process.hProcess, INFINITE);
	}
	// Joining comes before the return because the threads use result and the caller's input bytes.
	// The child's end closes its pipe ends, which releases a blocked writer or reader.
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

#include "child.h"

ProcessResult run_process(const std::string &path, std::string_view input,
                          double time_limit_seconds)
{
	return run_process(std::vector<std::string>{path}, input, time_limit_seconds);
}

ProcessResult run_process(const std::vector<std::string> &args, std::string_view input,
                          double time_limit_seconds)
{
	ChildSetup setup;
	setup.argv = args;
	// The deadline is fixed before the child starts, so starting, sending and finishing all draw
	// on the same allowance.
	const auto deadline = seconds_from_now(time_limit_seconds);
	Child child(setup);
	ProcessResult result;
	if (!child.started())
		return result;
	child.send(input, deadline);
	result.status = child.finish(deadline);
	result.out = child.out();
	result.err = child.err();
	return result;
}

#endif
