// Running one case of a table against a command: as a process with pipes,
// or on a pseudo-terminal typed at line by line.  Each case runs in a
// process group of its own, under resource limits, and the whole group is
// ended when the case ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace check {

struct Command {
	std::string path; // as execve takes it
	std::vector<std::string> argv;
};

struct Limits {
	double timeout = 0.5;       // seconds of real time
	std::size_t max_output = 0; // bytes of standard output (or screen)
	long cpu_seconds = 0;       // 0: none, for each limit
	long long memory = 0;
	long long file_size = 0;
	long processes = 0; // beyond those the user already runs
};

enum class End { exited, signalled, timed_out, over_cap, not_started };

struct Outcome {
	End end = End::not_started;
	int status = 0; // exit status, or the signal's number
	std::string start_error;
	std::string out; // standard output; on a terminal, what the program wrote
	std::string err;
	bool left_running = false;  // the program ended, something it started did not
	bool closed_output = false; // waiting for input with standard output closed
	double seconds = 0;
	// On a terminal: everything shown, what was typed in each turn, and the
	// length of the program's output when it was typed.
	std::string screen;
	std::vector<std::size_t> turns;
	// The first turn at which the screen was not what it should be, and how.
	bool screen_short = false; // the program waited with less on the screen
	bool screen_wrong = false; // something else was shown
	std::size_t failed_turn = 0;
	std::string screen_expected; // up to that turn
};

Outcome run_piped(const Command &command, const std::string &input, const Limits &limits);

// A line typed at the terminal: what the program reads, and the keys.
struct Turn {
	std::string read;
	std::string keys;
};
// The keys for `input`: each line ended by Enter, the last one without a
// newline ended by Ctrl-D, bytes the terminal would act on quoted with
// Ctrl-V.  Empty when a line is longer than a terminal takes.
std::vector<Turn> typed_lines(const std::string &input, std::string *why_not);

// The screen for output `text`: each newline shown as CR LF.
std::string on_screen(const std::string &text);

// Runs on a terminal.  Without `turns_expected`, a line is typed each time
// the program waits for input, and the outcome records where; with them,
// the line is typed once the screen shows `output` up to that point and the
// program waits, and a screen that stops short or differs is recorded.
Outcome run_on_terminal(const Command &command, const std::vector<Turn> &lines,
                        const Limits &limits, const std::string &output = {},
                        const std::vector<std::size_t> *turns_expected = nullptr);

// The screen a person should see just before turn `upto_turn` is typed
// (at the end, for turns.size()): `output`, with each line echoed where it
// was typed.
std::string expected_screen(const std::string &output, const std::vector<Turn> &lines,
                            const std::vector<std::size_t> &turns, std::size_t upto_turn);

} // namespace check
