// A dialogue table read from its file: for each case, the bytes typed, the
// bytes the program must write and its exit status.  The file is JSON, and
// a string in it stands for the bytes of its UTF-8, as a program prints
// them; one escape is added to JSON's own, \xHH for the byte HH, so that
// any byte can be written and the checker's reports, which show bytes
// that way, can be pasted back.
#pragma once

#include <cstddef>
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
	double points = 1;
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

} // namespace dialogue
