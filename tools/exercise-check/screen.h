// The screen of a terminal that a case's input is typed at, as a model
// with no process: the keys for each line, how output shows, and what a
// person should see before each turn.
#pragma once

#include "table.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// A terminal's canonical mode holds at most this many bytes of one line.
constexpr std::size_t terminal_line_max = 4095;
using dialogue::end_presses_max;

constexpr char ctrl_d = 4;
constexpr char ctrl_v = 22;

// A line typed at the terminal: what the program reads, and the keys.
struct Turn {
	std::string read;
	std::string keys;
};

// The keys for `input`: each line ended by Enter, the last one without a
// newline ended by Ctrl-D, bytes the terminal would act on quoted with
// Ctrl-V.  Empty, with the reason in `why_not`, when a line is longer than
// a terminal takes.
std::vector<Turn> typed_lines(std::string_view input, std::string *why_not);

// The screen for output `text`: each newline shown as CR LF.
std::string on_screen(std::string_view text);

// The screen a person should see just before turn `upto` is typed (at the
// end, for turns.size()): `output`, with each line echoed where it was
// typed.
std::string expected_screen(std::string_view output, const std::vector<Turn> &lines,
                            const std::vector<std::size_t> &turns, std::size_t upto);

} // namespace check
