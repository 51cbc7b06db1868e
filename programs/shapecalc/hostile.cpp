#include "hostile.h"
#include "shape_texts.h"

using namespace std::string_view_literals;

namespace {

const std::string radius_long = with_long_number("c ", "1", '0');
const std::string radius_negative_long = with_long_number("c -", "", '9');
const std::string triangle_negative_long = with_long_number("t -", "", '9');

const DialogueCase cases[] = {
    // 0xE3 and 0xF4 are "c" and "t" with the high bit set; masking to seven
    // bits would choose the circle or the triangle.
    {"high_bit_c_is_not_c", "\xe3 5", PROMPT "\xe3\n" UNRECOGNIZED},
    {"high_bit_t_is_not_t", "\xf4 3 5", PROMPT "\xf4\n" UNRECOGNIZED},
    {"lowest_high_byte_as_letter", "\x80", PROMPT "\x80\n" UNRECOGNIZED},
    {"nul_in_place_of_radius", "c\n\0 5"sv, PROMPT "c\n" CIRCLE "0" CIRCLE_AREA "0\n"},
    // 0xA0 is a blank in Latin-1, never here.
    {"no_break_space_before_radius",
     "c\xa0"
     "5",
     PROMPT "c\n" CIRCLE "0" CIRCLE_AREA "0\n"},
    {"nul_in_place_of_base", "t 3\0 5"sv, PROMPT "t\n" TRIANGLE "0"},
    {"crlf_circle", "c\r\n5\r\n", PROMPT "c\n" CIRCLE "31.4" CIRCLE_AREA "78.5\n"},
    {"crlf_triangle", "t\r\n3\r\n5\r\n", PROMPT "t\n" TRIANGLE "7"},
    // The raw read takes the CR of a CR LF line end as the letter.
    {"cr_as_letter", "\r\nc 5\r\n", PROMPT "\r\n" UNRECOGNIZED},
    {"radius_of_ten_thousand_digits", radius_long,
     PROMPT "c\n" CIRCLE "1.34862e+010" CIRCLE_AREA "1.44807e+019\n"},
    {"negative_radius_of_ten_thousand_digits", radius_negative_long,
     PROMPT "c\n" CIRCLE "-1.34862e+010" CIRCLE_AREA "1.44807e+019\n"},
    // "-" and 14 nines clamp to -2147483648, the next 15 nines to
    // 2147483647; their product wraps to -2147483648.
    {"one_long_number_gives_height_and_base", triangle_negative_long,
     PROMPT "t\n" TRIANGLE "-1073741824"},
};

} // namespace

HOSTILE_TABLE(shapecalc, cases);
