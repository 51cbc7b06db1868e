// The checker's command line.
#pragma once

#include "case_limits.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace check {

// A command line the checker cannot take: its message, then the usage;
// and where its results were to go, which then say so.
struct UsageError : std::runtime_error {
	UsageError(const std::string &message, std::string results = {})
	    : std::runtime_error(message), json(std::move(results))
	{}
	std::string json;
};

struct Options {
	std::string program;
	std::string table;
	std::vector<std::string> cases;
	bool list = false;
	bool pty = false;
	bool record_turns = false;
	bool verbose = false;
	bool show_hidden = false;
	bool tap = false;
	std::string junit;
	std::string json;
	double timeout = default_timeout; // at least timeout_min
	long cpu = 2;
	long long max_output = -1; // -1: the expected output's length and a margin
	long long memory = 512LL << 20;
	long long file_size = 16LL << 20;
	long processes = 64;
	bool sandbox = true;
	std::vector<std::string> pass; // variables passed on to the cases: --env
	long long disk = -1;           // -1: the largest output allowed and a margin
	unsigned jobs = 0;             // 0: the default
	std::vector<std::string> command;
};

extern const char *const usage;

// Below this, a correct program's start alone may be taken for a hang.
constexpr double timeout_min = 0.5;

// Options come before or after PROGRAM; the command is everything from the
// first word after PROGRAM that is not an option, or after "--".  A case
// named twice is run once.
Options parse_options(int argc, char **argv);

} // namespace check
