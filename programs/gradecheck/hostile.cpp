#include "hostile.h"

using namespace std::string_view_literals;

namespace {

#define PROMPT "student grade and attempt \n"
#define GOOD(attempt, grade)                                                                       \
	" good student   passed in attempt  " attempt "  and his grade is  " grade "\n"
#define PASS "Pass \n"

// Taken whole, the number would leave " 1" for the attempt.
const std::string grade_long = with_long_number("", "", '9', " 1");
// Leading zeros count among the 15 characters: the attempt is octal 0.
const std::string attempt_long = with_long_number("70 ", "", '0', "1");

const DialogueCase cases[] = {
    // A NUL byte is neither blank nor digit: the attempt reads as 0.
    {"nul_before_attempt", "70\0 1"sv, PROMPT PASS},
    {"nul_after_attempt", "70 1\0"sv, PROMPT GOOD("1", "70")},
    {"byte_255_before_attempt",
     "70 \xff"
     "1",
     PROMPT PASS},
    // 0xA0 is a blank in Latin-1, never here.
    {"no_break_space_before_attempt",
     "70\xa0"
     "1",
     PROMPT PASS},
    {"crlf_after_each_number", "70\r\n1\r\n", PROMPT GOOD("1", "70")},
    {"grade_of_ten_thousand_digits", grade_long, PROMPT PASS},
    {"attempt_of_ten_thousand_digits", attempt_long, PROMPT PASS},
};

} // namespace

HOSTILE_TABLE(gradecheck, cases);
