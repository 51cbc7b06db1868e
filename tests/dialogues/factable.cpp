#include "../dialogue.h"
#include "factable_texts.h"

namespace {

const DialogueCase cases[] = {
    {"one_to_ten", "1 2 3 4 5 6 7 8 9 10\n",
     "  factorial of 1 =          1\n"
     "  factorial of 2 =          2\n" F3 F4 F5 F6 "  factorial of 7 =       5040\n" F8
     "  factorial of 9 =     362880\n"
     "  factorial of 10 =    3628800\n"},
    {"zero_and_negative_give_one", "0 -3 -2147483648 0 0 0 0 0 0 0",
     F0 "  factorial of -3 =          1\n"
        "  factorial of -2147483648 =          1\n" F0 F0 F0 F0 F0 F0 F0},
    // 12! is the last that fits; from 13 on the products keep their low 32
    // bits.  The eleven characters of 20! overflow the field and are written
    // whole; 33! keeps only bit 31; from 34 on there are 32 factors of 2 and
    // nothing is left.
    {"products_wrap", "11 12 13 16 17 20 33 34 35 100",
     "  factorial of 11 =   39916800\n"
     "  factorial of 12 =  479001600\n"
     "  factorial of 13 = 1932053504\n"
     "  factorial of 16 = 2004189184\n"
     "  factorial of 17 = -288522240\n"
     "  factorial of 20 = -2102132736\n"
     "  factorial of 33 = -2147483648\n"
     "  factorial of 34 =          0\n"
     "  factorial of 35 =          0\n"
     "  factorial of 100 =          0\n"},
    // Every line must come at once, not after 2^31 multiplications each.
    {"largest_numbers_finish",
     "2147483647 2147483647 2147483647 2147483647 2147483647\n"
     "2147483647 2147483647 2147483647 2147483647 2147483647\n",
     TEN(F_MAX)},
    {"clamped_number", "99999999999", TEN(F_MAX)},
    // The second read meets the end of the input but still stores 4; the
    // eight reads after it do nothing and n keeps 4.
    {"input_ends_after_second_number", "3 4", F3 NINE(F4)},
    {"input_ends_at_line_after_second_number", "3 4\n", F3 NINE(F4)},
    {"not_a_number", "abc", TEN(F0)},
    // The failed read stores 0, so the lines after it are not 5's.
    {"fails_after_first_number", "5 abc 7", F5 NINE(F0)},
    {"empty_input", "", TEN(F0)},
    {"blank_input", " \t\n\n", TEN(F0)},
    {"octal", "010", TEN(F8)},
    {"hexadecimal", "0x10 0X6", "  factorial of 16 = 2004189184\n" NINE(F6)},
    // "08" is octal 0 and leaves "8" for the next read.
    {"eight_is_not_octal", "08", F0 NINE(F8)},
    {"signs", "+5 -0 +0 5 5 5 5 5 5 5", F5 F0 F0 F5 F5 F5 F5 F5 F5 F5},
    // The first 15 characters make one number; the sixteenth digit is the
    // next.
    {"sixteen_digits_split", "1234567890123456", F_MAX NINE(F6)},
    {"only_ten_numbers_read", "3 3 3 3 3 3 3 3 3 3 5\n", TEN(F3)},
    {"crlf_line_ends", "5\r\n3\r\n", F5 NINE(F3)},
};

} // namespace

DIALOGUE_TABLE(factable, cases);
