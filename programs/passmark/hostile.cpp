#include "hostile.h"

using namespace std::string_view_literals;

namespace {

#define PROMPT "student grade = "
#define PASS "Pass \n"
#define FLAG " successful = 1\n"

const std::string grade_long = with_long_number("", "", '9');
const std::string grade_negative_long = with_long_number("-", "", '9');
// Leading zeros count among the 15 characters: the grade is octal 0.
const std::string grade_zeros_first = with_long_number("", "", '0', "70");

const DialogueCase cases[] = {
    {"nul_as_grade", "\0"sv, PROMPT FLAG},
    {"nul_after_grade", "70\0"sv, PROMPT PASS FLAG},
    {"byte_255_as_grade", "\xff", PROMPT FLAG},
    // 0xA0 is a blank in Latin-1, never here.
    {"no_break_space_before_grade",
     "\xa0"
     "70",
     PROMPT FLAG},
    {"crlf_after_grade", "50\r\n", PROMPT PASS FLAG},
    {"grade_of_ten_thousand_digits", grade_long, PROMPT PASS FLAG},
    {"negative_grade_of_ten_thousand_digits", grade_negative_long, PROMPT FLAG},
    {"grade_of_ten_thousand_zeros_then_70", grade_zeros_first, PROMPT FLAG},
};

} // namespace

HOSTILE_TABLE(passmark, cases);
