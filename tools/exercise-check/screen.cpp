/*
 * Models a typed session without a terminal. typed_lines cuts the input into turns, each holding
 * the bytes read and the keys that produce them; expected_screen interleaves those bytes with the
 * output at the given positions and passes the text through on_screen for its line endings.
 */
#include "screen.h"

#include <algorithm>

namespace check {

std::vector<Turn> typed_lines(std::string_view input, std::string *why_not)
{
	std::vector<Turn> lines;
	std::size_t start = 0;
	while (start < input.size()) {
		std::size_t end = input.find('\n', start);
		bool whole = end != std::string_view::npos;
		end = whole ? end + 1 : input.size();
		Turn turn;
		turn.read = input.substr(start, end - start);
		if (turn.read.size() > terminal_line_max) {
			if (why_not)
				*why_not = "line " + std::to_string(lines.size() + 1) +
				           " of the input has " + std::to_string(turn.read.size()) +
				           " bytes, more than the " +
				           std::to_string(terminal_line_max) + " a terminal takes";
			return {};
		}
		for (std::size_t i = 0; i < turn.read.size(); ++i) {
			auto byte = static_cast<unsigned char>(turn.read[i]);
			// Only the last byte of a newline-ended line is Enter: "a\tb\n" becomes a, Ctrl-V,
			// tab, b, CR.
			if (whole && i + 1 == turn.read.size())
				turn.keys += '\r'; // Enter
			else if (byte < 0x20 || byte == 0x7f)
				turn.keys += {ctrl_v, static_cast<char>(byte)};
			else
				turn.keys += static_cast<char>(byte);
		}
		if (!whole)
			turn.keys += ctrl_d;
		lines.push_back(std::move(turn));
		start = end;
	}
	return lines;
}

std::string on_screen(std::string_view text)
{
	std::string screen;
	screen.reserve(text.size() + text.size() / 16);
	for (char byte : text) {
		if (byte == '\n')
			screen += '\r';
		screen += byte;
	}
	return screen;
}

std::string expected_screen(std::string_view output, const std::vector<Turn> &lines,
                            const std::vector<std::size_t> &turns, std::size_t upto)
{
	std::string text;
	std::size_t done = 0;
	for (std::size_t i = 0; i < upto && i < turns.size(); ++i) {
		// Clamping keeps positions ordered and inside the output, so the length at - done cannot
		// wrap. Output "A?B?" with turns 2 and 4, upto 1 and a line "x\n" gives "A?x\nB?" before
		// newlines are converted.
		std::size_t at = std::clamp(turns[i], done, output.size());
		text.append(output, done, at - done);
		done = at;
		if (i < lines.size())
			text += lines[i].read;
	}
	std::size_t end =
	    upto < turns.size() ? std::clamp(turns[upto], done, output.size()) : output.size();
	text.append(output, done, end - done);
	return on_screen(text);
}

} // namespace check
