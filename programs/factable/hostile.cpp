#include "hostile.h"

using namespace std::string_view_literals;

namespace {

// The lines factable writes, and the repetitions that make up its ten.
#define NINE(line) line line line line line line line line line
#define TEN(line) line NINE(line)

#define F0 "  factorial of 0 =          1\n"
#define F3 "  factorial of 3 =          6\n"
#define F5 "  factorial of 5 =        120\n"
#define F_MAX "  factorial of 2147483647 =          0\n"

const std::string negative_long = with_long_number("-", "1", '0');
const std::string nines = with_long_number("", "", '9');
// "0x" and 13 digits make the first number, 5; the zeros after it are
// octal 0.
const std::string hexadecimal_long = with_long_number("0x", "0000000000005", '0');

const DialogueCase cases[] = {
    // A NUL byte is neither blank nor digit: the second read finds no
    // number and stores 0.
    {"nul_after_number", "5\0 6"sv, F5 NINE(F0)},
    // Byte 255 is a byte like any other, not the end of the input; taken
    // for the end, n would keep 3.
    {"byte_255_is_not_end_of_input", "3\xff 4", F3 NINE(F0)},
    // 0xA0 and 0x85 are blanks in Latin-1 and Unicode, never here.
    {"no_break_space_is_not_blank",
     "3\xa0"
     "4",
     F3 NINE(F0)},
    {"next_line_byte_is_not_blank",
     "3\x85"
     "4",
     F3 NINE(F0)},
    {"lone_cr_is_blank", "5\r3\r", F5 NINE(F3)},
    {"negative_number_of_ten_thousand_digits", negative_long,
     "  factorial of -2147483648 =          1\n" NINE(F0)},
    // Each read takes 15 nines; the number is far from used up.
    {"ten_thousand_nines", nines, TEN(F_MAX)},
    {"hexadecimal_number_of_ten_thousand_digits", hexadecimal_long, F5 NINE(F0)},
};

} // namespace

HOSTILE_TABLE(factable, cases);
