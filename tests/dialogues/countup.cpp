#include "../dialogue.h"

#include <cstdio>
#include <string>

namespace {

// The lines for the counts 1 to limit, from the C library's own padding.
std::string counting_to(int limit)
{
	std::string text;
	char line[32];
	for (int count = 1; count <= limit; ++count)
		text.append(line, static_cast<std::size_t>(
		                      std::snprintf(line, sizeof line, "counter = %3d\n", count)));
	return text;
}

const std::string to_16 = counting_to(16);
const std::string to_999 = counting_to(999);
// Far past one 512-byte buffer; the last line, "counter = 1000", outgrows
// its field of 3 and is written whole.
const std::string to_1000 = counting_to(1000);
const std::string to_100000 = counting_to(100000);

const DialogueCase cases[] = {
    {"three", "3", "counter =   1\ncounter =   2\ncounter =   3\n"},
    {"one", "1\n", "counter =   1\n"},
    {"two_digit_counts", "12",
     "counter =   1\ncounter =   2\ncounter =   3\ncounter =   4\ncounter =   5\n"
     "counter =   6\ncounter =   7\ncounter =   8\ncounter =   9\ncounter =  10\n"
     "counter =  11\ncounter =  12\n"},
    {"hexadecimal_limit", "0x10", to_16},
    {"octal_limit", "020", to_16},
    {"trailing_text_ignored", "16abc", to_16},
    {"three_digit_counts_fill_field", "999", to_999},
    {"four_digit_count_written_whole", "1000", to_1000},
    // Many full buffers: nothing may be lost or repeated at their edges.
    {"many_buffers", "100000", to_100000},

    // The loop is tested before the first pass: nothing at all is written.
    {"zero", "0", ""},
    {"negative", "-4", ""},
    {"smallest_limit", "-2147483648", ""},
    {"not_a_number", "abc", ""},
    {"empty_input", "", ""},
    {"blank_input", " \n\t", ""},
};

} // namespace

DIALOGUE_TABLE(countup, cases);
