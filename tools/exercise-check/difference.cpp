#include "difference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A character beyond ASCII as JSON writes it: \uXXXX, or a surrogate pair
// of them past U+FFFF.
std::string unicode_escape(std::string_view character)
{
	auto byte = [&](std::size_t i) { return static_cast<unsigned>(character[i]) & 0xffu; };
	unsigned code = character.size() == 2   ? (byte(0) & 0x1f) << 6
	                : character.size() == 3 ? (byte(0) & 0x0f) << 12
	                                        : (byte(0) & 0x07) << 18;
	for (std::size_t i = 1; i < character.size(); ++i)
		code |= (byte(i) & 0x3f) << (6 * (character.size() - 1 - i));
	auto four = [](unsigned value) {
		char text[16];
		static_cast<void>(std::snprintf(text, sizeof text, "\\u%04x", value));
		return std::string(text);
	};
	if (code < 0x10000)
		return four(code);
	code -= 0x10000;
	return four(0xd800 + (code >> 10)) + four(0xdc00 + (code & 0x3ff));
}

std::string ascii_escape(unsigned char c)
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
		break;
	}
	if (c >= 0x20 && c < 0x7f)
		return std::string(1, static_cast<char>(c));
	char text[16];
	static_cast<void>(std::snprintf(text, sizeof text, "\\u%04x", c));
	return text;
}

constexpr std::string_view hex_open = "\", {\"hex\": \"";
constexpr std::string_view hex_close = "\"}, \"";

// Bytes escaped, with where the escape of each byte begins and whether it
// is one of a run of bytes that are no character's, written as a piece of
// their own: the first of the run opens it, the last closes it.
struct Shown {
	std::string text;
	std::vector<std::size_t> starts;
	std::vector<bool> in_hex;

	// Where the caret under byte i goes: under its digits, in a run.
	std::size_t caret(std::size_t i) const
	{
		if (!in_hex[i])
			return starts[i];
		return starts[i] + (i == 0 || !in_hex[i - 1] ? hex_open.size() : 1);
	}
};

// The blanks from `plain` on are written \u0020, since nothing after them
// would show them.
Shown shown(std::string_view bytes, std::size_t plain = std::string_view::npos)
{
	Shown out;
	bool hex = false;
	for (std::size_t i = 0; i < bytes.size();) {
		std::size_t length = dialogue::utf8_length(bytes.substr(i));
		if (length == 0) {
			out.starts.push_back(out.text.size());
			out.in_hex.push_back(true);
			char digits[4];
			static_cast<void>(std::snprintf(digits, sizeof digits, "%02x",
			                                static_cast<unsigned char>(bytes[i])));
			out.text += std::string(hex ? " " : hex_open) + digits;
			hex = true;
			++i;
			continue;
		}
		if (hex)
			out.text += hex_close;
		hex = false;
		for (std::size_t k = 0; k < length; ++k) {
			out.starts.push_back(out.text.size());
			out.in_hex.push_back(false);
		}
		if (length > 1)
			out.text += unicode_escape(bytes.substr(i, length));
		else if (i >= plain)
			out.text += "\\u0020";
		else
			out.text += ascii_escape(static_cast<unsigned char>(bytes[i]));
		i += length;
	}
	if (hex)
		out.text += hex_close;
	return out;
}

std::string count_lines(std::size_t n)
{
	return count_of(n, "line", "lines");
}

// The escapes of as many of the first bytes as fit in about `most`
// characters, a piece left open closed; `left` gets how many are left out.
std::string cut(std::string_view bytes, std::size_t most, std::size_t &left)
{
	Shown all = shown(bytes);
	left = 0;
	if (all.text.size() <= most)
		return all.text;
	std::size_t kept = static_cast<std::size_t>(
	    std::upper_bound(all.starts.begin(), all.starts.end(), most) - all.starts.begin() - 1);
	while (kept > 0 && all.starts[kept - 1] == all.starts[kept])
		--kept;
	left = bytes.size() - kept;
	std::string text = all.text.substr(0, all.starts[kept]);
	if (kept > 0 && all.in_hex[kept - 1] && all.in_hex[kept])
		text += hex_close;
	return text;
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
// no newline ends the line, its trailing blanks are shown as \u0020, since
// nothing after them would show them.  Only the bytes that can be in view
// are escaped, however long the line.
std::string fit(std::string_view line, std::size_t column, std::size_t *caret = nullptr)
{
	std::size_t bytes = line.size();
	std::size_t plain = line.ends_with('\n') ? bytes : line.find_last_not_of(' ') + 1;
	std::size_t low =
	    bytes > line_chars_max && column > line_chars_max / 4 ? column - line_chars_max / 4 : 0;
	// At the start of a character.
	for (int k = 0; k < 3 && low > 0 && (static_cast<unsigned char>(line[low]) & 0xc0) == 0x80;
	     ++k)
		--low;
	std::size_t high = std::min(bytes, low + line_chars_max + 1);
	Shown text = shown(line.substr(low, high - low), plain > low ? plain - low : 0);
	const std::vector<std::size_t> &starts = text.starts;
	std::size_t column_at =
	    column >= low && column < high ? text.caret(column - low) : text.text.size();
	if (low == 0 && high == bytes && text.text.size() <= line_chars_max) {
		if (caret)
			*caret = column_at;
		return text.text;
	}
	std::size_t from_char = column_at > line_chars_max / 4 ? column_at - line_chars_max / 4 : 0;
	std::size_t from = static_cast<std::size_t>(
	    std::upper_bound(starts.begin(), starts.end(), from_char) - starts.begin() - 1);
	std::size_t to = from;
	while (to < starts.size() && starts[to] < starts[from] + line_chars_max)
		++to;
	std::string out = low + from > 0 ? "..." : "";
	std::size_t end_char = to < starts.size() ? starts[to] : text.text.size();
	if (caret)
		*caret = out.size() + column_at - starts[from];
	out += text.text.substr(starts[from], end_char - starts[from]);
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

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r';
}

// What a comparison compares: a byte (as its mode counts it), a number or
// a run of blanks.
struct Unit {
	enum class Kind { byte, number, blanks };
	Kind kind = Kind::byte;
	char byte = 0;
	double value = 0;
	std::size_t begin = 0;
	std::size_t end = 0;
};

// The units of a text that count under a comparison, one at a time.
// Blanks at the end of a line, and the blank lines at the end, are passed
// over with line-ends; each stretch of the text is looked ahead over once.
class Units {
public:
	Units(std::string_view text, const dialogue::Comparison &compare)
	    : text_(text), compare_(compare), line_ends_(compare.line_ends || compare.whitespace)
	{}

	bool next(Unit &unit)
	{
		std::size_t size = text_.size();
		while (at_ < size) {
			char c = text_[at_];
			if (line_ends_ && is_blank(c) && at_ >= blanks_count_to_) {
				std::size_t end = at_;
				while (end < size && is_blank(text_[end]))
					++end;
				if (end == size || text_[end] == '\n') {
					at_ = end;
					continue;
				}
				blanks_count_to_ = end;
			}
			if (line_ends_ && c == '\n' && at_ >= more_from_) {
				std::size_t rest = at_;
				while (rest < size &&
				       (is_blank(text_[rest]) || text_[rest] == '\n'))
					++rest;
				if (rest == size) {
					at_ = size;
					break;
				}
				more_from_ = rest;
			}
			unit = Unit{};
			unit.begin = at_;
			if (compare_.whitespace && is_blank(c)) {
				unit.kind = Unit::Kind::blanks;
				while (at_ < size && is_blank(text_[at_]))
					++at_;
			} else if (compare_.numbers && number(unit)) {
				unit.kind = Unit::Kind::number;
				at_ = unit.end;
			} else {
				unit.byte = compare_.letter_case && c >= 'A' && c <= 'Z'
				                ? static_cast<char>(c - 'A' + 'a')
				                : c;
				++at_;
			}
			unit.end = at_;
			return true;
		}
		return false;
	}

private:
	// A number as C writes one (-12, 3.5, 1.22103e+006), that does not go
	// on from a word, a number or a point: "x2" is a name, "3-4" two numbers.
	bool number(Unit &unit) const
	{
		std::size_t size = text_.size(), i = at_;
		auto digit = [&](std::size_t k) {
			return k < size && text_[k] >= '0' && text_[k] <= '9';
		};
		if (i > 0) {
			char before = text_[i - 1];
			if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' ||
			    before == '.')
				return false;
		}
		if (text_[i] == '-' || text_[i] == '+')
			++i;
		std::size_t digits = i;
		while (digit(i))
			++i;
		if (i < size && text_[i] == '.' && digit(i + 1)) {
			for (++i; digit(i);)
				++i;
		} else if (i == digits) {
			return false;
		}
		if (i < size && (text_[i] == 'e' || text_[i] == 'E')) {
			std::size_t e = i + 1;
			if (e < size && (text_[e] == '+' || text_[e] == '-'))
				++e;
			if (digit(e))
				for (i = e; digit(i);)
					++i;
		}
		unit.end = i;
		unit.value = std::strtod(std::string(text_.substr(at_, i - at_)).c_str(), nullptr);
		return true;
	}

	std::string_view text_;
	const dialogue::Comparison &compare_;
	bool line_ends_;
	std::size_t at_ = 0;
	std::size_t blanks_count_to_ = 0; // blanks before it go on with more on their line
	std::size_t more_from_ = 0;       // more than blank lines follow every line end before it
};

bool same(const Unit &a, const Unit &b, const dialogue::Comparison &compare)
{
	if (a.kind != b.kind)
		return false;
	if (a.kind == Unit::Kind::blanks)
		return true;
	if (a.kind == Unit::Kind::byte)
		return a.byte == b.byte;
	double apart = std::fabs(a.value - b.value);
	return a.value == b.value || apart <= compare.absolute ||
	       apart <= compare.relative * std::max(std::fabs(a.value), std::fabs(b.value));
}

// Where the first unit that differs stands in each text; at the end of
// `shown` with `prefix`, there is none.
Mismatch mismatch(std::string_view expected, std::string_view actual,
                  const dialogue::Comparison &compare, bool prefix)
{
	Mismatch found;
	if (compare.exact()) {
		std::size_t at = 0;
		while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
			++at;
		if ((at == expected.size() && at == actual.size()) ||
		    (prefix && at == actual.size()))
			return found;
		found.found = true;
		found.expected = found.actual = at;
		found.expected_unit = expected.substr(at, 1);
		found.actual_unit = actual.substr(at, 1);
		return found;
	}
	Units ours(expected, compare), theirs(actual, compare);
	Unit a, b;
	for (;;) {
		bool more = ours.next(a), written = theirs.next(b);
		if ((!more && !written) || (prefix && !written))
			return found;
		if (!more || !written || !same(a, b, compare)) {
			found.found = true;
			found.expected = more ? a.begin : expected.size();
			found.actual = written ? b.begin : actual.size();
			found.expected_unit = more ? expected.substr(a.begin, a.end - a.begin) : "";
			found.actual_unit = written ? actual.substr(b.begin, b.end - b.begin) : "";
			return found;
		}
	}
}

} // namespace

std::string count_of(std::size_t n, const char *one, const char *many)
{
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string escape(std::string_view bytes)
{
	return shown(bytes).text;
}

std::string escape_cut(std::string_view bytes, std::size_t most)
{
	std::size_t left = 0;
	std::string text = cut(bytes, most, left);
	if (left > 0)
		text += "... (" + count_of(left, "more byte", "more bytes") + ")";
	return text;
}

std::string quoted(std::string_view bytes, std::size_t most)
{
	std::size_t left = 0;
	std::string text = "\"" + cut(bytes, most, left) + "\"";
	std::size_t pieces = 0;
	for (std::size_t at = 0; (at = text.find(hex_open, at)) != std::string::npos; ++at)
		++pieces;
	if (pieces > 0) {
		// A list of the pieces, without an empty string at either end.
		const std::string empty_first = "\"\", ", empty_last = ", \"\"";
		if (text.starts_with(empty_first))
			text.erase(0, empty_first.size());
		if (text.ends_with(empty_last))
			text.erase(text.size() - empty_last.size());
		if (pieces > 1 || text.front() == '"' || text.back() == '"')
			text = "[" + text + "]";
	}
	if (left > 0)
		text += "... (" + count_of(left, "more byte", "more bytes") + ")";
	return text;
}

Mismatch first_mismatch(std::string_view expected, std::string_view actual,
                        const dialogue::Comparison &compare)
{
	return mismatch(expected, actual, compare, false);
}

bool begins(std::string_view expected, std::string_view shown, const dialogue::Comparison &compare)
{
	return !mismatch(expected, shown, compare, true).found;
}

std::string compare(std::string_view expected, std::string_view actual, const std::string &what,
                    const dialogue::Comparison &how)
{
	Mismatch found = first_mismatch(expected, actual, how);
	if (!found.found)
		found = first_mismatch(expected, actual, {});
	// Where a byte is: its line and column, from 0.
	auto place = [](std::string_view text, std::size_t at) {
		std::size_t line = static_cast<std::size_t>(
		    std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
		std::size_t start = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
		start = start == std::string_view::npos ? 0 : start + 1;
		return std::pair{line, at - start};
	};
	auto [line, column] = place(expected, found.expected);
	auto [actual_line, actual_column] = place(actual, found.actual);
	auto at = [](std::size_t byte, std::size_t in_line, std::size_t in_column) {
		return "byte " + std::to_string(byte) + " (line " + std::to_string(in_line + 1) +
		       ", column " + std::to_string(in_column + 1) + ")";
	};
	auto unit = [](std::string_view bytes) {
		return bytes.empty() ? std::string("the end") : quoted(bytes);
	};
	std::string shown = "first difference";
	if (how.exact())
		shown += " at " + at(found.expected, line, column);
	else
		shown += " that counts at " + at(found.expected, line, column) +
		         ", in the actual " + what + " at " +
		         at(found.actual, actual_line, actual_column);
	shown +=
	    ": expected " + unit(found.expected_unit) + ", got " + unit(found.actual_unit) + "\n";
	shown += "expected " + what + " (" + count_of(expected.size(), "byte", "bytes") + "):\n";
	shown += around(expected, line, column);
	shown += "actual " + what + " (" + count_of(actual.size(), "byte", "bytes") + "):\n";
	shown += around(actual, actual_line, actual_column);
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

} // namespace check
