// What the checker says about a case: the verdict, and for a wrong output
// the expected and actual bytes escaped, the first difference marked and a
// diff of the lines.
#pragma once

#include <string>
#include <string_view>

namespace check {

// Invisible bytes as \n \t \r \0 \xNN, and \\ for a backslash.
std::string escape(std::string_view bytes);

// Both texts around their first difference, with a caret line under it in
// each, then a line-oriented diff (- expected, + actual).  Every line of the
// result is indented by `indent`.
std::string compare(std::string_view expected, std::string_view actual, const std::string &what,
                    const std::string &indent);

// Text for XML character data: markup escaped, and every byte XML does not
// allow (control bytes, anything that is not ASCII) written as \xNN.
std::string xml_text(std::string_view text);

} // namespace check
