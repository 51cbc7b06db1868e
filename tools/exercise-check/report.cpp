#include "report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace check {

namespace {

// Lines of text shown around the first difference, and of a diff.
constexpr std::size_t context_lines = 3;
constexpr std::size_t diff_lines_max = 40;
// Beyond this many cells the diff shows the differing middle as it is.
constexpr std::size_t lcs_cells_max = 4'000'000;

std::string hex(unsigned char c)
{
	char text[8];
	static_cast<void>(std::snprintf(text, sizeof text, "\\x%02x", c));
	return text;
}

std::string count_lines(std::size_t n)
{
	return std::to_string(n) + (n == 1 ? " line" : " lines");
}

std::vector<std::string_view> lines_of(std::string_view text)
{
	std::vector<std::string_view> lines;
	while (!text.empty()) {
		std::size_t end = text.find('\n');
		end = end == std::string_view::npos ? text.size() : end + 1;
		lines.push_back(text.substr(0, end));
		text.remove_prefix(end);
	}
	return lines;
}

// A line as shown: escaped, and if no newline ends it, its trailing blanks
// as \x20, since nothing after them would show them.
std::string shown_line(std::string_view line)
{
	if (line.ends_with('\n'))
		return escape(line);
	std::size_t end = line.find_last_not_of(' ') + 1;
	std::string text = escape(line.substr(0, end));
	for (std::size_t i = end; i < line.size(); ++i)
		text += "\\x20";
	return text;
}

// The lines of `text` around line `at`, with a caret under byte `column`.
std::string around(std::string_view text, std::size_t at, std::size_t column,
                   const std::string &indent)
{
	std::vector<std::string_view> lines = lines_of(text);
	std::size_t near = std::min(at, lines.size());
	std::size_t first = near > context_lines ? near - context_lines : 0;
	std::size_t last = std::min(lines.size(), near + context_lines + 1);
	std::string shown;
	if (first > 0)
		shown += indent + "  ... " + count_lines(first) + " before\n";
	for (std::size_t i = first; i < last; ++i) {
		std::string line = shown_line(lines[i]);
		shown += indent + "  " + line + "\n";
		if (i == at) {
			std::size_t caret =
			    line.size() -
			    shown_line(lines[i].substr(std::min(column, lines[i].size()))).size();
			shown += indent + "  " + std::string(caret, ' ') + "^\n";
		}
	}
	if (at >= lines.size())
		shown += indent + "  ^ (the end)\n";
	if (last < lines.size())
		shown += indent + "  ... " + count_lines(lines.size() - last) + " after\n";
	return shown;
}

std::string diff(std::string_view expected, std::string_view actual, const std::string &indent)
{
	std::vector<std::string_view> a = lines_of(expected), b = lines_of(actual);
	std::size_t head = 0;
	while (head < a.size() && head < b.size() && a[head] == b[head])
		++head;
	std::size_t tail = 0;
	while (tail < a.size() - head && tail < b.size() - head &&
	       a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
		++tail;
	std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
	// Each step: ' ' common, '-' expected only, '+' actual only.
	std::vector<std::pair<char, std::string_view>> steps;
	for (std::size_t i = 0; i < head; ++i)
		steps.emplace_back(' ', a[i]);
	if (n * m <= lcs_cells_max) {
		std::vector<std::vector<unsigned>> longest(n + 1, std::vector<unsigned>(m + 1, 0));
		for (std::size_t i = n; i-- > 0;)
			for (std::size_t j = m; j-- > 0;)
				longest[i][j] =
				    a[head + i] == b[head + j]
				        ? longest[i + 1][j + 1] + 1
				        : std::max(longest[i + 1][j], longest[i][j + 1]);
		std::size_t i = 0, j = 0;
		while (i < n || j < m) {
			if (i < n && j < m && a[head + i] == b[head + j]) {
				steps.emplace_back(' ', a[head + i++]);
				++j;
			} else if (j == m || (i < n && longest[i + 1][j] >= longest[i][j + 1])) {
				steps.emplace_back('-', a[head + i++]);
			} else {
				steps.emplace_back('+', b[head + j++]);
			}
		}
	} else {
		for (std::size_t i = 0; i < n; ++i)
			steps.emplace_back('-', a[head + i]);
		for (std::size_t j = 0; j < m; ++j)
			steps.emplace_back('+', b[head + j]);
	}
	for (std::size_t i = 0; i < tail; ++i)
		steps.emplace_back(' ', a[a.size() - tail + i]);

	// Only the changes and a little of what surrounds them.
	std::string shown;
	std::size_t printed = 0, skipped = 0, omitted = 0;
	for (std::size_t i = 0; i < steps.size(); ++i) {
		bool near = false;
		for (std::size_t k = i > 1 ? i - 2 : 0; k < std::min(steps.size(), i + 3); ++k)
			near = near || steps[k].first != ' ';
		if (!near) {
			++skipped;
			continue;
		}
		if (printed == diff_lines_max) {
			++omitted;
			continue;
		}
		if (skipped > 0)
			shown += indent + "  @@ " + count_lines(skipped) + " the same\n";
		skipped = 0;
		shown += indent + "  " + steps[i].first + " " + shown_line(steps[i].second) + "\n";
		++printed;
	}
	if (omitted > 0)
		shown += indent + "  ... " + count_lines(omitted) + " more of the diff\n";
	return shown;
}

} // namespace

std::string escape(std::string_view bytes)
{
	std::string text;
	for (char ch : bytes) {
		auto c = static_cast<unsigned char>(ch);
		switch (c) {
		case '\n':
			text += "\\n";
			break;
		case '\t':
			text += "\\t";
			break;
		case '\r':
			text += "\\r";
			break;
		case '\0':
			text += "\\0";
			break;
		case '\\':
			text += "\\\\";
			break;
		default:
			if (c < 0x20 || c >= 0x7f)
				text += hex(c);
			else
				text += ch;
		}
	}
	return text;
}

std::string compare(std::string_view expected, std::string_view actual, const std::string &what,
                    const std::string &indent)
{
	std::size_t at = 0;
	while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
		++at;
	std::size_t line = static_cast<std::size_t>(
	    std::count(expected.begin(), expected.begin() + static_cast<long>(at), '\n'));
	std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
	line_start = at == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
	std::size_t column = at - line_start;
	std::string shown = indent + "first difference at byte " + std::to_string(at) + " (line " +
	                    std::to_string(line + 1) + ", column " + std::to_string(column + 1) +
	                    "): ";
	auto byte = [](std::string_view text, std::size_t i) {
		if (i >= text.size())
			return std::string("the end");
		std::string one(1, '"');
		one += escape(text.substr(i, 1));
		one += '"';
		return one;
	};
	shown += "expected " + byte(expected, at) + ", got " + byte(actual, at) + "\n";
	shown +=
	    indent + "expected " + what + " (" + std::to_string(expected.size()) + " bytes):\n";
	shown += around(expected, line, column, indent);
	shown += indent + "actual " + what + " (" + std::to_string(actual.size()) + " bytes):\n";
	shown += around(actual, line, column, indent);
	shown += indent + "diff of the lines (- expected, + actual):\n";
	shown += diff(expected, actual, indent);
	return shown;
}

std::string xml_text(std::string_view text)
{
	std::string out;
	for (char ch : text) {
		auto c = static_cast<unsigned char>(ch);
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		default:
			if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7f)
				out += hex(c);
			else
				out += ch;
		}
	}
	return out;
}

} // namespace check
