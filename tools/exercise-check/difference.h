// How an output differs from what a case expects: its bytes shown as a
// table writes them, the first difference marked, a diff of the lines, and
// the difference reduced to the edits a mistake makes, to recognise the
// mistake and the same mistake in other cases.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace check {

// Bytes as a table's strings write them, so that what a report shows can
// be pasted into a table: \n \t \r \" \\, and \xHH for any other byte
// below 32 or above 126.
std::string escape(std::string_view bytes);

// escape(bytes), cut after about `most` characters with a count of the
// bytes left out.
std::string escape_cut(std::string_view bytes, std::size_t most);

// Both texts around their first difference, with a caret line under it in
// each, then a line-oriented diff (- expected, + actual).  Long lines are
// cut, and the diff is bounded.
std::string compare(std::string_view expected, std::string_view actual, const std::string &what);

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

// Text for XML character data: markup escaped, and every byte XML does not
// allow (control bytes, anything that is not ASCII) written as \xNN.
std::string xml_text(std::string_view text);

} // namespace check
