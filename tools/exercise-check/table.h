// A dialogue table read from its JSON file: for each case, the bytes typed,
// the bytes the program must write and its exit status.  Each character of
// a JSON string from U+0000 to U+00FF stands for the byte of that value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dialogue {

struct Case {
	std::string name;
	std::string why;
	std::string input;
	std::string output;
	int status = 0;
	bool example = false;
	// At a terminal, the length of the output when each line is typed (and
	// then Ctrl-D, where the program reads once more at the end); empty
	// when the table does not say.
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

} // namespace dialogue
