#include "../dialogue.h"

namespace {

#define PROMPT "student grade = "
#define PASS PROMPT "Pass \n successful = 1\n"
#define NO_PASS PROMPT " successful = 1\n"

const DialogueCase cases[] = {
    {"pass", "70", PASS},
    {"pass_mark_inclusive", "50", PASS},
    {"largest_grade", "2147483647", PASS},
    {"grade_clamped", "99999999999", PASS},
    // 0x32 and 062 are both 50; 050 is octal 40.
    {"pass_mark_hexadecimal", "0x32", PASS},
    {"pass_mark_octal", "062", PASS},
    {"octal_below", "050", NO_PASS},
    // The flag line follows directly when there is no "Pass " line.
    {"just_below", "49", NO_PASS},
    {"fraction_dropped", "49.9", NO_PASS},
    {"negative", "-1", NO_PASS},
    {"smallest_grade", "-2147483648", NO_PASS},
    {"not_a_number", "abc", NO_PASS},
    {"empty_input", "", NO_PASS},
    {"blank_input", "\n \n", NO_PASS},
};

} // namespace

DIALOGUE_TABLE(passmark, cases);
