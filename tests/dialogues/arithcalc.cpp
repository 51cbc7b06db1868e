#include "../dialogue.h"

using namespace std::string_view_literals;

namespace {

#define PROMPT "  enter the mathematical operation  : \n enter values now :  \n"
#define UNDEFINED PROMPT "undefined operation \n"

const DialogueCase cases[] = {
    {"product", "*\n6\n7\n", PROMPT "42\n"},
    {"sum", "+ 2 3", PROMPT "5\n"},
    {"difference", "- 3 10", PROMPT "-7\n"},
    {"quotient", "/ 7 2", PROMPT "3\n"},
    // The quotient truncates toward zero whatever the signs.
    {"quotient_negative_dividend", "/ -7 2", PROMPT "-3\n"},
    {"quotient_negative_divisor", "/ 7 -2", PROMPT "-3\n"},
    {"quotient_both_negative", "/ -7 -2", PROMPT "3\n"},
    {"quotient_of_zero", "/ 0 5", PROMPT "0\n"},

    {"sum_wraps", "+ 2147483647 1", PROMPT "-2147483648\n"},
    {"sum_wraps_below", "+ -2147483648 -1", PROMPT "2147483647\n"},
    {"difference_wraps", "- -2147483648 1", PROMPT "2147483647\n"},
    {"product_wraps_to_zero", "* 65536 65536", PROMPT "0\n"},
    {"product_wraps_negative", "* 2147483647 2", PROMPT "-2\n"},
    {"product_smallest_by_minus_one", "* -2147483648 -1", PROMPT "-2147483648\n"},
    // The one quotient outside the range wraps as every other result does.
    {"quotient_wraps", "/ -2147483648 -1", PROMPT "-2147483648\n"},
    // A quotient by zero has no value, so the operation is undefined.
    {"division_by_zero", "/ 5 0", UNDEFINED},
    {"division_of_zero_by_zero", "/ 0 0", UNDEFINED},
    {"division_by_zero_hexadecimal", "/ 5 0x0", UNDEFINED},
    // Without a second value the divisor is 0 too.
    {"division_input_ends_before_second", "/ 5", UNDEFINED},
    {"division_second_not_a_number", "/ 5 abc", UNDEFINED},

    // Every other character is undefined, but only after both values are read.
    {"unknown_letter", "x 1 2", UNDEFINED},
    {"percent", "% 7 2", UNDEFINED},
    // "," and "." sit between the operations in the character codes.
    {"comma", ", 1 2", UNDEFINED},
    {"full_stop", ". 1 2", UNDEFINED},
    {"nul_operation", "\0 1 2"sv, UNDEFINED},
    {"byte_255_operation", "\xff 1 2", UNDEFINED},

    // Blanks and empty lines before the operation are skipped.
    {"blanks_before_operation", "  / 7 2", PROMPT "3\n"},
    {"lines_before_operation", "\n\t\r\n * 6 7", PROMPT "42\n"},
    {"values_follow_operation", "*6 7", PROMPT "42\n"},
    // The operation takes the sign: "-5 3" is 5 minus 3.
    {"sign_taken_as_operation", "-5 3", PROMPT "2\n"},
    {"signed_values", "+-3 -4", PROMPT "-7\n"},
    {"octal_and_hexadecimal_values", "/ 0x10 010", PROMPT "2\n"},

    // The failed read of first leaves second unread, at 0.
    {"first_not_a_number", "* abc", PROMPT "0\n"},
    {"first_not_a_number_second_given", "+ abc 5", PROMPT "0\n"},
    {"second_not_a_number", "+ 6 abc", PROMPT "6\n"},
    {"input_ends_before_second", "- 6", PROMPT "6\n"},
    {"input_ends_before_first", "*", PROMPT "0\n"},
    // The operation is never read and answers as an unknown one.
    {"empty_input", "", UNDEFINED},
    {"blank_input", " \n\t", UNDEFINED},
};

} // namespace

DIALOGUE_TABLE(arithcalc, cases);
