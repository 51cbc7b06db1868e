// The checker's command line.
#pragma once

#include "case_limits.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace check {

// A command line the checker cannot take: its message, then the usage.
struct UsageError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

struct Options {
	std::string program;
	std::string table;
	std::vector<std::string> cases;
	bool list = false;
	bool pty = false;
	bool record_turns = false;
	bool verbose = false;
	bool tap = false;
	std::string junit;
	std::string json;
	double timeout = default_timeout;
	long cpu = 2;
	long long max_output = -1; // -1: the expected output's length and a margin
	long long memory = 4LL << 30;
	long long file_size = 16LL << 20;
	long processes = 64;
	unsigned jobs = 0; // 0: the default
	std::vector<std::string> command;
};

extern const char *const usage;

// Options come before or after PROGRAM; the command is everything from the
// first word after PROGRAM that is not an option, or after "--".
Options parse_options(int argc, char **argv);

} // namespace check
