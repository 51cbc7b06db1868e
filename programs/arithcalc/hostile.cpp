#include "hostile.h"

using namespace std::string_view_literals;

namespace {

#define PROMPTS "  enter the mathematical operation  : \n enter values now :  \n"
#define UNDEFINED "undefined operation \n"

const std::string product_long = with_long_number("* ", "", '9');
const std::string quotient_long = with_long_number("/ -", "", '9');
const std::string sum_long = with_long_number("+ ", "1", '0');

const DialogueCase cases[] = {
    // 0xAA and 0xAB are "*" and "+" with the high bit set; masking to seven
    // bits would multiply or add.
    {"high_bit_star_is_not_star", "\xaa 6 7", PROMPTS UNDEFINED},
    {"high_bit_plus_is_not_plus", "\xab 6 7", PROMPTS UNDEFINED},
    // 0xA0 is a blank in Latin-1, never here: it is the operation.
    {"no_break_space_before_operation", "\xa0* 6 7", PROMPTS UNDEFINED},
    {"nul_in_place_of_second", "+ 2\0 3"sv, PROMPTS "2\n"},
    {"crlf_after_each_item", "-\r\n3\r\n10\r\n", PROMPTS "-7\n"},
    {"blank_lines_before_operation", "\r\n\r\n  +\r\n2 3\r\n", PROMPTS "5\n"},
    // Each value takes 15 nines, 2147483647 once clamped.
    {"product_of_one_long_number", product_long, PROMPTS "1\n"},
    // "-" and 14 nines clamp to -2147483648, the next 15 nines to
    // 2147483647.
    {"quotient_of_one_long_number", quotient_long, PROMPTS "-1\n"},
    // The zeros after the first 15 characters are octal 0.
    {"sum_of_one_long_number", sum_long, PROMPTS "2147483647\n"},
};

} // namespace

HOSTILE_TABLE(arithcalc, cases);
