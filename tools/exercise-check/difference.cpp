#include "difference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace check {

namespace {

// Lines of text shown around the first difference, and of a diff.
constexpr std::size_t context_lines = 3;
constexpr std::size_t diff_lines_max = 40;
// A line is cut after this many characters as shown.
constexpr std::size_t line_chars_max = 160;
// Beyond this many cells the diff shows the differing middle as it is.
constexpr std::size_t lcs_cells_max = 1'000'000;

std::string hex(unsigned char c)
{
	char text[8];
	static_cast<void>(std::snprintf(text, sizeof text, "\\x%02x", c));
	return text;
}

std::string escape_byte(unsigned char c)
{
	switch (c) {
	case '\n':
		return "\\n";
	case '\t':
		return "\\t";
	case '\r':
		return "\\r";
	case '"':
		return "\\\"";
	case '\\':
		return "\\\\";
	default:
		return c < 0x20 || c >= 0x7f ? hex(c) : std::string(1, static_cast<char>(c));
	}
}

std::string count_of(std::size_t n, const char *one, const char *many)
{
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string count_lines(std::size_t n)
{
	return count_of(n, "line", "lines");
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

// A line as shown, escaped, cut to about line_chars_max characters with
// byte `column` in view; `caret` gets where that byte is in the result.  If
// no newline ends the line, its trailing blanks are shown as \x20, since
// nothing after them would show them.  Only the bytes that can be in view
// are escaped, however long the line.
std::string fit(std::string_view line, std::size_t column, std::size_t *caret = nullptr)
{
	std::size_t bytes = line.size();
	std::size_t plain = line.ends_with('\n') ? bytes : line.find_last_not_of(' ') + 1;
	std::size_t low =
	    bytes > line_chars_max && column > line_chars_max / 4 ? column - line_chars_max / 4 : 0;
	std::size_t high = std::min(bytes, low + line_chars_max + 1);
	std::string text;
	std::vector<std::size_t> starts; // where each byte's escape begins
	for (std::size_t i = low; i < high; ++i) {
		starts.push_back(text.size());
		text += i < plain ? escape_byte(static_cast<unsigned char>(line[i])) : "\\x20";
	}
	std::size_t column_at = column >= low && column < high ? starts[column - low] : text.size();
	if (low == 0 && high == bytes && text.size() <= line_chars_max) {
		if (caret)
			*caret = column_at;
		return text;
	}
	std::size_t from_char = column_at > line_chars_max / 4 ? column_at - line_chars_max / 4 : 0;
	std::size_t from = static_cast<std::size_t>(
	    std::upper_bound(starts.begin(), starts.end(), from_char) - starts.begin() - 1);
	std::size_t to = from;
	while (to < starts.size() && starts[to] < starts[from] + line_chars_max)
		++to;
	std::string out = low + from > 0 ? "..." : "";
	std::size_t end_char = to < starts.size() ? starts[to] : text.size();
	if (caret)
		*caret = out.size() + column_at - starts[from];
	out += text.substr(starts[from], end_char - starts[from]);
	if (low + to < bytes)
		out += "... (" + count_of(bytes - low - to, "more byte", "more bytes") + ")";
	return out;
}

// The lines of `text` around line `at`, with a caret under byte `column`.
std::string around(std::string_view text, std::size_t at, std::size_t column)
{
	std::vector<std::string_view> lines = lines_of(text);
	std::size_t near = std::min(at, lines.size());
	std::size_t first = near > context_lines ? near - context_lines : 0;
	std::size_t last = std::min(lines.size(), near + context_lines + 1);
	std::string shown;
	if (first > 0)
		shown += "  ... " + count_lines(first) + " before\n";
	for (std::size_t i = first; i < last; ++i) {
		if (i != at) {
			shown += "  " + fit(lines[i], 0) + "\n";
			continue;
		}
		std::size_t caret = 0;
		shown += "  " + fit(lines[i], column, &caret) + "\n";
		shown += "  " + std::string(caret, ' ') + "^\n";
	}
	if (at >= lines.size())
		shown += "  ^ (the end)\n";
	if (last < lines.size())
		shown += "  ... " + count_lines(lines.size() - last) + " after\n";
	return shown;
}

// Each step: ' ' common, '-' expected only, '+' actual only.
using Steps = std::vector<std::pair<char, std::string_view>>;

Steps diff_steps(std::string_view expected, std::string_view actual)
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
	Steps steps;
	for (std::size_t i = 0; i < head; ++i)
		steps.emplace_back(' ', a[i]);
	if (n * m <= lcs_cells_max) {
		// With n * m bounded, no common run is longer than 1000 lines.
		std::vector<std::uint16_t> longest((n + 1) * (m + 1), 0);
		auto cell = [&](std::size_t i, std::size_t j) -> std::uint16_t & {
			return longest[i * (m + 1) + j];
		};
		for (std::size_t i = n; i-- > 0;)
			for (std::size_t j = m; j-- > 0;)
				cell(i, j) =
				    a[head + i] == b[head + j]
				        ? static_cast<std::uint16_t>(cell(i + 1, j + 1) + 1)
				        : std::max(cell(i + 1, j), cell(i, j + 1));
		std::size_t i = 0, j = 0;
		while (i < n || j < m) {
			if (i < n && j < m && a[head + i] == b[head + j]) {
				steps.emplace_back(' ', a[head + i++]);
				++j;
			} else if (j == m || (i < n && cell(i + 1, j) >= cell(i, j + 1))) {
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
	return steps;
}

std::string diff(std::string_view expected, std::string_view actual)
{
	Steps steps = diff_steps(expected, actual);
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
			shown += "  @@ " + count_lines(skipped) + " the same\n";
		skipped = 0;
		shown += std::string("  ") + steps[i].first + " " + fit(steps[i].second, 0) + "\n";
		++printed;
	}
	if (omitted > 0)
		shown += "  ... " + count_lines(omitted) + " more of the diff\n";
	return shown;
}

} // namespace

std::string escape(std::string_view bytes)
{
	std::string text;
	for (char c : bytes)
		text += escape_byte(static_cast<unsigned char>(c));
	return text;
}

std::string escape_cut(std::string_view bytes, std::size_t most)
{
	std::string text;
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		std::string one = escape_byte(static_cast<unsigned char>(bytes[i]));
		if (text.size() + one.size() > most)
			return text + "... (" +
			       count_of(bytes.size() - i, "more byte", "more bytes") + ")";
		text += one;
	}
	return text;
}

std::string compare(std::string_view expected, std::string_view actual, const std::string &what)
{
	std::size_t at = 0;
	while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
		++at;
	std::size_t line = static_cast<std::size_t>(
	    std::count(expected.begin(), expected.begin() + static_cast<long>(at), '\n'));
	std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
	line_start = at == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
	std::size_t column = at - line_start;
	auto byte = [](std::string_view text, std::size_t i) {
		if (i >= text.size())
			return std::string("the end");
		std::string one(1, '"');
		one += escape(text.substr(i, 1));
		one += '"';
		return one;
	};
	std::string shown = "first difference at byte " + std::to_string(at) + " (line " +
	                    std::to_string(line + 1) + ", column " + std::to_string(column + 1) +
	                    "): expected " + byte(expected, at) + ", got " + byte(actual, at) +
	                    "\n";
	shown += "expected " + what + " (" + std::to_string(expected.size()) + " bytes):\n";
	shown += around(expected, line, column);
	shown += "actual " + what + " (" + std::to_string(actual.size()) + " bytes):\n";
	shown += around(actual, line, column);
	shown += "diff of the lines (- expected, + actual):\n";
	shown += diff(expected, actual);
	return shown;
}

Edit first_edit(std::string_view expected, std::string_view actual)
{
	std::size_t at = 0;
	while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
		++at;
	std::size_t line_start = at == 0 ? std::string_view::npos : expected.rfind('\n', at - 1);
	line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
	auto rest_of_line = [at](std::string_view text) {
		std::size_t end = text.find('\n', at);
		end = end == std::string_view::npos ? text.size() : end + 1;
		return text.substr(std::min(at, text.size()), end - std::min(at, end));
	};
	std::string_view expected_rest = rest_of_line(expected), actual_rest = rest_of_line(actual);
	std::size_t suffix = 0;
	while (suffix < expected_rest.size() && suffix < actual_rest.size() &&
	       expected_rest[expected_rest.size() - 1 - suffix] ==
	           actual_rest[actual_rest.size() - 1 - suffix])
		++suffix;
	Edit edit;
	edit.before = expected.substr(line_start, at - line_start);
	edit.expected = expected_rest.substr(0, expected_rest.size() - suffix);
	edit.actual = actual_rest.substr(0, actual_rest.size() - suffix);
	// Bytes added or left out among equal ones could stand at any of them:
	// the first is taken, as a person reads it.
	std::string *middle = edit.expected.empty() ? &edit.actual
	                      : edit.actual.empty() ? &edit.expected
	                                            : nullptr;
	while (middle && !middle->empty() && !edit.before.empty() &&
	       edit.before.back() == middle->back()) {
		middle->insert(middle->begin(), edit.before.back());
		middle->pop_back();
		edit.before.pop_back();
	}
	edit.at = line_start + edit.before.size();
	return edit;
}

std::string difference_key(std::string_view expected, std::string_view actual)
{
	Steps steps = diff_steps(expected, actual);
	std::set<std::string> edits;
	for (std::size_t i = 0; i < steps.size();) {
		if (steps[i].first == ' ') {
			++i;
			continue;
		}
		std::vector<std::string_view> removed, added;
		for (; i < steps.size() && steps[i].first != ' '; ++i)
			(steps[i].first == '-' ? removed : added).push_back(steps[i].second);
		// A line changed is an edit; a line only removed or added, itself.
		for (std::size_t k = 0; k < removed.size() || k < added.size(); ++k) {
			if (k >= added.size()) {
				edits.insert(std::string(1, '-').append(removed[k]));
			} else if (k >= removed.size()) {
				edits.insert(std::string(1, '+').append(added[k]));
			} else {
				Edit edit = first_edit(removed[k], added[k]);
				edits.insert(edit.before + '\x01' + edit.expected + '\x01' +
				             edit.actual);
			}
		}
	}
	std::string key;
	for (const auto &edit : edits)
		key += edit + '\x02';
	return key;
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
