// Runs a built program as a separate process with the given bytes on its
// standard input, collecting standard output and standard error through
// pipes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ProcessResult {
	std::string out;
	std::string err;
	// The exit status, or 128 + the signal number when a signal ended it,
	// or -1 when it had to be killed for running past the time limit.
	int status = -1;
};

ProcessResult run_process(const std::string &path, std::string_view input,
                          double time_limit_seconds = 10);

#ifndef _WIN32
// The same with arguments: args[0] is the path of the program.
ProcessResult run_process(const std::vector<std::string> &args, std::string_view input,
                          double time_limit_seconds = 10);
#endif
