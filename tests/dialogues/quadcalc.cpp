#include "../dialogue.h"
#include "shape_texts.h"

using namespace std::string_view_literals;

namespace {

const DialogueCase cases[] = {
    {"square", "s\n5\n", PROMPT "s\n" SQUARE "20" SQUARE_AREA "25\n"},
    {"square_negative_side", "s\n-5\n", PROMPT "s\n" SQUARE "-20" SQUARE_AREA "25\n"},
    {"square_zero_side", "s 0", PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},
    // 1221025 is a tie at the sixth digit and rounds up, not to even.
    {"square_area_tie_rounds_up", "s\n1105\n",
     PROMPT "s\n" SQUARE "4420" SQUARE_AREA "1.22103e+006\n"},
    {"square_perimeter_scientific", "s\n250000\n",
     PROMPT "s\n" SQUARE "1e+006" SQUARE_AREA "6.25e+010\n"},
    // 3999996 carries through every kept digit into the next decade.
    {"square_carry_across_decade", "s\n999999\n",
     PROMPT "s\n" SQUARE "4e+006" SQUARE_AREA "9.99998e+011\n"},
    {"square_area_plain_six_digits", "s\n999\n", PROMPT "s\n" SQUARE "3996" SQUARE_AREA "998001\n"},
    {"square_largest_side", "s\n2147483647\n",
     PROMPT "s\n" SQUARE "8.58993e+009" SQUARE_AREA "4.61169e+018\n"},
    {"square_smallest_side", "s\n-2147483648\n",
     PROMPT "s\n" SQUARE "-8.58993e+009" SQUARE_AREA "4.61169e+018\n"},
    {"square_side_clamped", "s 99999999999",
     PROMPT "s\n" SQUARE "8.58993e+009" SQUARE_AREA "4.61169e+018\n"},
    {"square_side_hexadecimal", "s 0x1A", PROMPT "s\n" SQUARE "104" SQUARE_AREA "676\n"},
    {"square_side_not_a_number", "s\nabc\n", PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},
    {"square_input_ends_before_side", "s", PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},
    {"square_crlf_line_ends", "s\r\n5\r\n", PROMPT "s\n" SQUARE "20" SQUARE_AREA "25\n"},

    {"rectangle", "r 3 4", PROMPT "r\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    // Only lower-case "s" selects the square.
    {"rectangle_upper_case_s", "S\n3\n4\n", PROMPT "S\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"rectangle_any_letter", "x 3 4", PROMPT "x\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"rectangle_area_wraps_to_zero", "x\n65536 65536\n",
     PROMPT "x\n" RECTANGLE "262144" RECTANGLE_AREA "0\n"},
    {"rectangle_both_results_wrap", "r 2147483647 2147483647",
     PROMPT "r\n" RECTANGLE "-4" RECTANGLE_AREA "1\n"},
    {"rectangle_octal_and_hexadecimal", "r 010 0x10",
     PROMPT "r\n" RECTANGLE "48" RECTANGLE_AREA "128\n"},
    // Only 15 characters make the first number; the sixteenth digit is side2.
    {"rectangle_sixteen_digits_split", "r 1234567890123456\n",
     PROMPT "r\n" RECTANGLE "10" RECTANGLE_AREA "-6\n"},
    {"rectangle_second_side_not_a_number", "r 3 abc",
     PROMPT "r\n" RECTANGLE "6" RECTANGLE_AREA "0\n"},
    {"rectangle_input_ends_before_side2", "r 7", PROMPT "r\n" RECTANGLE "14" RECTANGLE_AREA "0\n"},
    {"rectangle_input_ends_before_side1", "r", PROMPT "r\n" RECTANGLE "0" RECTANGLE_AREA "0\n"},
    // The shape letter is read raw: a blank or a newline is the letter.
    {"blank_before_letter", " s 3 4", PROMPT " \n" RECTANGLE "0" RECTANGLE_AREA "0\n"},
    {"newline_as_letter", "\ns 3 4", PROMPT "\n\n" RECTANGLE "0" RECTANGLE_AREA "0\n"},
    {"nul_as_letter", "\0 3 4"sv, PROMPT "\0\n"sv RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"byte_255_as_letter", "\xff 3 4", PROMPT "\xff\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    // The end of input reads as the character with code 255.
    {"empty_input", "", PROMPT "\xff\n" RECTANGLE "0" RECTANGLE_AREA "0\n"},
};

} // namespace

DIALOGUE_TABLE(quadcalc, cases);
