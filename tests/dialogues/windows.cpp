// What Windows' text-mode standard input does to the bytes typed, seen
// through quadcalc: its shape letter is read raw and echoed, so the echo
// shows exactly which byte a read took.  The C runtime reads CR LF as one
// newline and leaves any other CR as it is.  Byte 26 (Ctrl-Z) ends text-mode
// input where it stands: the program meets the end of its input there, and
// nothing after the Ctrl-Z is ever read.  Expected output here is the exact
// bytes, CR LF included.
#include "../dialogue.h"

namespace {

#define PROMPT " enter geometric shape type  \r\n"
#define RECTANGLE "enter recatngle side1 and side2  recatngle perimeter = "
#define RECTANGLE_AREA "\r\n recatngle area      = "

const DialogueCase cases[] = {
    // The letter is the newline, not the CR before it.
    {"crlf_read_as_one_newline", "\r\n3 4",
     PROMPT "\r\n\r\n" RECTANGLE "14" RECTANGLE_AREA "12\r\n"},
    {"lone_cr_stays_cr", "\r3 4", PROMPT "\r\r\n" RECTANGLE "14" RECTANGLE_AREA "12\r\n"},
    // Only the CR right before the LF joins it.
    {"cr_before_crlf", "\r\r\n3 4", PROMPT "\r\r\n" RECTANGLE "14" RECTANGLE_AREA "12\r\n"},
    // The runtime looks one byte past a final CR and finds the end.
    {"cr_last_byte_of_input", "\r", PROMPT "\r\r\n" RECTANGLE "0" RECTANGLE_AREA "0\r\n"},
    // Elsewhere byte 26 would be the letter and 3 and 4 the sides.
    {"ctrl_z_ends_input", "\x1a 3 4", PROMPT "\xff\r\n" RECTANGLE "0" RECTANGLE_AREA "0\r\n"},
};

class quadcalc_text_mode : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(quadcalc_text_mode, writes_exact_bytes)
{
	check_exact_dialogue("quadcalc", GetParam());
}

INSTANTIATE_TEST_SUITE_P(windows, quadcalc_text_mode, ::testing::ValuesIn(cases),
                         dialogue_case_name);

} // namespace
