#include "hostile.h"

using namespace std::string_view_literals;

namespace {

#define THREE "counter =   1\ncounter =   2\ncounter =   3\n"
#define FOUR_TO_SIXTEEN                                                                            \
	"counter =   4\ncounter =   5\ncounter =   6\ncounter =   7\ncounter =   8\n"              \
	"counter =   9\ncounter =  10\ncounter =  11\ncounter =  12\ncounter =  13\n"              \
	"counter =  14\ncounter =  15\ncounter =  16\n"

// "0x" and 13 digits make the limit, 16.  Taken whole, the number would
// clamp to 2147483647 and the count would run for hours.
const std::string hexadecimal_long = with_long_number("0x", "0000000000010", '0');
const std::string negative_long = with_long_number("-", "", '9');
const std::string zeros = with_long_number("", "", '0');

// The lines for the counts 1 to `limit`, each count right-aligned in three
// characters or written whole.
std::string counts_up_to(int limit)
{
	std::string lines;
	for (int count = 1; count <= limit; ++count) {
		const std::string digits = std::to_string(count);
		lines += "counter = ";
		if (digits.size() < 3)
			lines.append(3 - digits.size(), ' ');
		lines += digits + "\n";
	}
	return lines;
}
const std::string hundred_thousand_lines = counts_up_to(100000);

const DialogueCase cases[] = {
    {"nul_as_limit", "\0 3"sv, ""},
    {"nul_after_limit", "3\0"sv, THREE},
    {"byte_255_as_limit",
     "\xff"
     "3",
     ""},
    {"high_byte_after_limit", "3\xb2", THREE},
    // 0xA0 is a blank in Latin-1, never here.
    {"no_break_space_before_limit",
     "\xa0"
     "3",
     ""},
    {"crlf_after_limit", "3\r\n", THREE},
    {"hexadecimal_limit_of_ten_thousand_digits", hexadecimal_long, THREE FOUR_TO_SIXTEEN},
    {"negative_limit_of_ten_thousand_digits", negative_long, ""},
    {"limit_of_ten_thousand_zeros", zeros, ""},
    // 1.5 MB in many full buffers: nothing may be lost or repeated at their
    // edges.
    {"many_buffers", "100000", hundred_thousand_lines},
};

} // namespace

HOSTILE_TABLE(countup, cases);
