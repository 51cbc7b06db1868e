#include "hostile.h"
#include "shape_texts.h"

using namespace std::string_view_literals;

namespace {

const std::string square_long = with_long_number("s ", "1", '0');
const std::string rectangle_long = with_long_number("r ", "1", '0');
const std::string rectangle_negative_long = with_long_number("r -", "", '9');
const std::string rectangle_hexadecimal_long = with_long_number("r 0x", "", 'f');

const DialogueCase cases[] = {
    // A NUL byte is neither blank nor digit: the read finds no number.
    {"nul_in_place_of_side", "s\n\0 5"sv, PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},
    {"nul_ends_side", "s\n5\0"sv, PROMPT "s\n" SQUARE "20" SQUARE_AREA "25\n"},
    {"nul_in_place_of_side2", "r 3\0 4"sv, PROMPT "r\n" RECTANGLE "6" RECTANGLE_AREA "0\n"},
    // 0xA0 and 0x85 are blanks in Latin-1 and Unicode, never here.
    {"no_break_space_is_not_blank",
     "r 3\xa0"
     "4",
     PROMPT "r\n" RECTANGLE "6" RECTANGLE_AREA "0\n"},
    {"next_line_byte_is_not_blank",
     "r 3\x85"
     "4",
     PROMPT "r\n" RECTANGLE "6" RECTANGLE_AREA "0\n"},
    // 0xF3 is "s" with the high bit set; masking to seven bits would
    // choose the square.
    {"high_bit_s_is_not_s", "\xf3 3 4", PROMPT "\xf3\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"lowest_high_byte_as_letter", "\x80 3 4",
     PROMPT "\x80\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"crlf_rectangle", "r\r\n3\r\n4\r\n", PROMPT "r\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    // The raw read takes the CR of a CR LF line end as the letter.
    {"cr_as_letter", "\r\n3 4\r\n", PROMPT "\r\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"side_of_ten_thousand_digits", square_long,
     PROMPT "s\n" SQUARE "8.58993e+009" SQUARE_AREA "4.61169e+018\n"},
    // The first 15 characters clamp to 2147483647; the next 15 are zeros,
    // octal 0.
    {"one_long_number_gives_both_sides", rectangle_long,
     PROMPT "r\n" RECTANGLE "-2" RECTANGLE_AREA "0\n"},
    // "-" and 14 nines clamp to -2147483648, the next 15 nines to
    // 2147483647.
    {"negative_long_number_gives_both_sides", rectangle_negative_long,
     PROMPT "r\n" RECTANGLE "-2" RECTANGLE_AREA "-2147483648\n"},
    // "0x" and 13 digits clamp; the "f" left over is no decimal number.
    {"hexadecimal_long_number", rectangle_hexadecimal_long,
     PROMPT "r\n" RECTANGLE "-2" RECTANGLE_AREA "0\n"},
};

} // namespace

HOSTILE_TABLE(quadcalc, cases);
