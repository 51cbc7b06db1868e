// How an output differs from what a case expects: its bytes shown as a
// table writes them, where the first difference that counts stands under
// the case's way of comparing, a diff of the lines, and the difference
// reduced to the edits a mistake makes, to recognise the mistake and the
// same mistake in other cases.
#pragma once

#include "table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace check {

// Bytes as a table's strings write them, so that what a report shows can
// be pasted into a table: JSON's \n \t \r \" \\ and \u00HH for the other
// control bytes, \uXXXX for a character beyond ASCII (so that look-alikes
// show), and bytes that are no character's as `", {"hex": "ff"}, "`: the
// string closed, the bytes as a piece of a list, and the string opened
// again.
std::string escape(std::string_view bytes);

// escape(bytes), cut after about `most` characters with a count of the
// bytes left out.
std::string escape_cut(std::string_view bytes, std::size_t most);

// The bytes as a table's "input" or "output" takes them: a string in
// quotes, {"hex": ...}, or a list of both; cut as escape_cut cuts them.
std::string quoted(std::string_view bytes, std::size_t most = std::string_view::npos);

// Where two outputs first differ in a way that counts: the offset in each
// of the first unit that differs (a byte, or under the modes a number or a
// run of blanks), and its bytes; "" for the end.
struct Mismatch {
	bool found = false;
	std::size_t expected = 0;
	std::size_t actual = 0;
	std::string_view expected_unit;
	std::string_view actual_unit;
};
Mismatch first_mismatch(std::string_view expected, std::string_view actual,
                        const dialogue::Comparison &compare);
// Whether `shown` is, as `compare` counts it, all of `expected` or the
// start of it.
bool begins(std::string_view expected, std::string_view shown, const dialogue::Comparison &compare);

// "1 byte", "2 bytes".
std::string count_of(std::size_t n, const char *one, const char *many);

// Both texts around their first difference that counts, with a caret line
// under it in each, then a line-oriented diff of the bytes (- expected,
// + actual).  Long lines are cut, and the diff is bounded.
std::string compare(std::string_view expected, std::string_view actual, const std::string &what,
                    const dialogue::Comparison &how = {});

// The first difference as one edit on its line, moved as far left as it
// goes: what stands before it on the line, the bytes expected there and
// the bytes written instead ("enter square side", " ", "" for a missing
// blank).
struct Edit {
	std::size_t at = 0; // where the line's difference begins, in `expected`
	std::string before;
	std::string expected;
	std::string actual;
};
Edit first_edit(std::string_view expected, std::string_view actual);

// The same for every changed line, as one text: two outputs with the same
// key differ from what they should be in the same way.
std::string difference_key(std::string_view expected, std::string_view actual);

} // namespace check
