#include "../dialogue.h"

namespace {

#define PROMPT "student grade and attempt \n"
#define GOOD(attempt, grade)                                                                       \
	PROMPT " good student   passed in attempt  " attempt "  and his grade is  " grade "\n"
#define PASS PROMPT "Pass \n"

const DialogueCase cases[] = {
    // The good student's run ends at once: no "Pass " line after it.
    {"good_student", "70 1", GOOD("1", "70")},
    {"good_student_lines", "70\n1\n", GOOD("1", "70")},
    {"grade_threshold_inclusive", "60 1", GOOD("1", "60")},
    {"largest_grade", "2147483647 1", GOOD("1", "2147483647")},
    {"grade_clamped", "99999999999 1", GOOD("1", "2147483647")},
    // Octal and hexadecimal forms of 1 are the first attempt too.
    {"attempt_octal", "70 01", GOOD("1", "70")},
    {"attempt_hexadecimal", "0x46 0x1", GOOD("1", "70")},
    // The read of the attempt stops at the ".", which is never read.
    {"attempt_followed_by_fraction", "70 1.5", GOOD("1", "70")},
    {"input_after_attempt_ignored", "70 1 abc", GOOD("1", "70")},

    {"grade_just_below", "59 1", PASS},
    {"second_attempt", "70 2", PASS},
    {"attempt_zero", "100 0", PASS},
    {"attempt_negative", "70 -1", PASS},
    {"negative_grade", "-5 1", PASS},
    {"smallest_grade", "-2147483648 1", PASS},
    // 0x3B is 59, and "09" is octal 0 followed by 9.
    {"grade_hexadecimal_below", "0x3B 1", PASS},
    {"grade_octal_zero", "09 1", PASS},
    {"grade_not_a_number", "abc", PASS},
    {"grade_not_a_number_attempt_one", "abc 1", PASS},
    {"attempt_not_a_number", "70 abc", PASS},
    {"input_ends_before_attempt", "70", PASS},
    {"input_ends_at_line_before_attempt", "70\n", PASS},
    {"empty_input", "", PASS},
};

} // namespace

DIALOGUE_TABLE(gradecheck, cases);
