// A dialogue table read from its file: for each case, the bytes typed, the
// bytes the program must write and its exit status, how what a program
// writes is compared with them, and who may see the case's details.  The
// file is plain JSON (RFC 8259), read by nlohmann-json: a string stands for
// the bytes of its UTF-8, as a program prints them, and {"hex": "ff"} for
// bytes that are no UTF-8 (programs/README.md).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dialogue {

// Ctrl-D presses after the last line that a case's turns may hold: the
// checker types at most this many when the program reads on at the end.
constexpr std::size_t end_presses_max = 8;

// What does not count when an output is compared with a case's: nothing
// (exact), or any of these.
struct Comparison {
	bool line_ends = false;   // blanks at the ends of lines, blank lines at the end
	bool letter_case = false; // A to Z as a to z
	bool whitespace = false;  // a run of blanks as one blank, and line ends
	bool numbers = false;     // numbers within the tolerance of each other
	double absolute = 0;
	double relative = 0;
	bool exact() const { return !line_ends && !letter_case && !whitespace && !numbers; }
	// The modes as a table names them, or "exact".
	std::vector<const char *> names() const;
};

// As graders read a test's visibility: a student's report shows only a
// visible case's details.
enum class Visibility { visible, hidden, after_due_date, after_published };
const char *visibility_name(Visibility visibility);

struct Case {
	std::string name;
	std::string why;
	std::string input;
	std::string output;
	int status = 0;
	bool example = false;
	double points = 1;
	Comparison compare;
	Visibility visibility = Visibility::visible;
	// Where a person at a terminal types each turn (each line of the
	// input, then Ctrl-D each time the program reads on at its end): the
	// bytes of output written when the program waits for it.
	bool has_turns = false;
	std::vector<std::size_t> turns;
	int line = 0; // where the case begins in its file
};

struct Table {
	std::string program;
	std::vector<Case> cases;
};

// "file:line: what is wrong", or "file: ..." when no line applies.
class TableError : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

Table read_table(const std::string &path);
// `file` only names the text in errors.
Table parse_table(std::string_view text, const std::string &file);

// The text of a table with the turns of case i set to *turns[i], written
// where the case has them or else added as its last member; a case whose
// turns[i] is null, and everything else, stays byte for byte as it was.
std::string with_turns(std::string_view text, const std::string &file,
                       const std::vector<const std::vector<std::size_t> *> &turns);

// Whether `bytes` are well-formed UTF-8.
bool is_utf8(std::string_view bytes);
// The length of the UTF-8 character that `text` begins with, or 0 if it
// does not begin with one: no overlong forms, no surrogates, nothing past
// U+10FFFF.
std::size_t utf8_length(std::string_view text);

} // namespace dialogue
