#include "../dialogue.h"
#include "../process.h"
#include "shape_texts.h"

using namespace std::string_view_literals;

namespace {

const DialogueCase cases[] = {
    {"square", "s\n5\n", PROMPT "s\n" SQUARE "20" SQUARE_AREA "25\n"},
    {"square_area_tie_rounds_up", "s\n1105\n",
     PROMPT "s\n" SQUARE "4420" SQUARE_AREA "1.22103e+006\n"},
    {"square_side_not_a_number", "s\nabc\n", PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},
    {"square_input_ends_before_side", "s", PROMPT "s\n" SQUARE "0" SQUARE_AREA "0\n"},

    {"rectangle", "r 3 4", PROMPT "r\n" RECTANGLE "14" RECTANGLE_AREA "12\n"},
    {"rectangle_both_results_wrap", "r 2147483647 2147483647",
     PROMPT "r\n" RECTANGLE "-4" RECTANGLE_AREA "1\n"},
    // After the failed read of side1 the read of side2 does nothing.
    {"rectangle_first_side_not_a_number", "r abc 4",
     PROMPT "r\n" RECTANGLE "0" RECTANGLE_AREA "0\n"},
    {"rectangle_input_ends_before_side2", "r 7", PROMPT "r\n" RECTANGLE "14" RECTANGLE_AREA "0\n"},

    {"circle", "c\n5\n", PROMPT "c\n" CIRCLE "31.4" CIRCLE_AREA "78.5\n"},
    {"circle_unit_radius", "c 1", PROMPT "c\n" CIRCLE "6.28" CIRCLE_AREA "3.14\n"},
    {"circle_negative_radius", "c -1", PROMPT "c\n" CIRCLE "-6.28" CIRCLE_AREA "3.14\n"},
    {"circle_zero_radius", "c 0", PROMPT "c\n" CIRCLE "0" CIRCLE_AREA "0\n"},
    // 25 * 6.28 is 157.00000000000003 in double: the error must not show.
    {"circle_whole_perimeter", "c 25", PROMPT "c\n" CIRCLE "157" CIRCLE_AREA "1962.5\n"},
    // 185 * 185 * 3.14 is exactly 107466.5: the tie rounds up, not to even.
    {"circle_area_tie_rounds_up", "c 185", PROMPT "c\n" CIRCLE "1161.8" CIRCLE_AREA "107467\n"},
    {"circle_area_scientific", "c 1000", PROMPT "c\n" CIRCLE "6280" CIRCLE_AREA "3.14e+006\n"},
    {"circle_perimeter_rounds_to_six_digits", "c 123456",
     PROMPT "c\n" CIRCLE "775304" CIRCLE_AREA "4.78579e+010\n"},
    // The square of the radius is taken in double, so it cannot wrap.
    {"circle_largest_radius", "c 2147483647",
     PROMPT "c\n" CIRCLE "1.34862e+010" CIRCLE_AREA "1.44807e+019\n"},
    {"circle_smallest_radius", "c -2147483648",
     PROMPT "c\n" CIRCLE "-1.34862e+010" CIRCLE_AREA "1.44807e+019\n"},
    {"circle_radius_hexadecimal", "c 0x19", PROMPT "c\n" CIRCLE "157" CIRCLE_AREA "1962.5\n"},
    {"circle_radius_not_a_number", "c abc", PROMPT "c\n" CIRCLE "0" CIRCLE_AREA "0\n"},
    {"circle_input_ends_before_radius", "c", PROMPT "c\n" CIRCLE "0" CIRCLE_AREA "0\n"},

    // The triangle's result has no label and no line end.
    {"triangle", "t\n3 5\n", PROMPT "t\n" TRIANGLE "7"},
    {"triangle_even_product", "t 4 6", PROMPT "t\n" TRIANGLE "12"},
    // The quotient truncates toward zero: -15 / 2 is -7, not -8.
    {"triangle_negative_truncates_toward_zero", "t -3 5", PROMPT "t\n" TRIANGLE "-7"},
    {"triangle_negative_base", "t 3 -5", PROMPT "t\n" TRIANGLE "-7"},
    {"triangle_product_wraps_to_zero", "t 65536 65536", PROMPT "t\n" TRIANGLE "0"},
    // 2147483647 * 2 wraps to -2 before the division.
    {"triangle_product_wraps_negative", "t 2147483647 2", PROMPT "t\n" TRIANGLE "-1"},
    {"triangle_smallest_product", "t -2147483648 1", PROMPT "t\n" TRIANGLE "-1073741824"},
    {"triangle_base_not_a_number", "t\n4\nabc\n", PROMPT "t\n" TRIANGLE "0"},
    {"triangle_height_not_a_number", "t abc 4", PROMPT "t\n" TRIANGLE "0"},
    {"triangle_input_ends_before_base", "t 3", PROMPT "t\n" TRIANGLE "0"},
    {"triangle_input_ends_before_height", "t", PROMPT "t\n" TRIANGLE "0"},

    // Only the four lower-case letters select a shape; nothing more is read.
    {"upper_case_letter", "S 3 4", PROMPT "S\n" UNRECOGNIZED},
    {"upper_case_t", "T 3 5", PROMPT "T\n" UNRECOGNIZED},
    {"other_letter", "x", PROMPT "x\n" UNRECOGNIZED},
    // The letter is read raw: a blank or a newline is the letter.
    {"blank_before_letter", " s 5", PROMPT " \n" UNRECOGNIZED},
    {"newline_as_letter", "\nc 5", PROMPT "\n\n" UNRECOGNIZED},
    {"nul_as_letter", "\0"sv, PROMPT "\0\n"sv UNRECOGNIZED},
    {"byte_255_as_letter", "\xff", PROMPT "\xff\n" UNRECOGNIZED},
    // The end of input reads as the character with code 255.
    {"empty_input", "", PROMPT "\xff\n" UNRECOGNIZED},
};

} // namespace

DIALOGUE_TABLE(shapecalc, cases);

namespace {

// What follows the echoed letter: the prompt line and the letter line are
// the same in both programs for these inputs.
std::string after_letter_line(const std::string &output)
{
	std::size_t first = output.find('\n');
	std::size_t second = first == std::string::npos ? first : output.find('\n', first + 1);
	return second == std::string::npos ? std::string() : output.substr(second + 1);
}

} // namespace

// The square and the rectangle must stay exactly what quadcalc writes, down
// to the rounding of the floating results and the wrapping of the integer
// ones.
TEST(shapecalc_as_quadcalc, square_and_rectangle)
{
	static constexpr std::string_view inputs[] = {
	    "s\n5\n",
	    "s -5",
	    "s 0",
	    "s\n1105\n",
	    "s\n250000\n",
	    "s\n999999\n",
	    "s 999",
	    "s 2147483647",
	    "s -2147483648",
	    "s 99999999999",
	    "s 0x1A",
	    "s abc",
	    "s",
	    "s\r\n5\r\n",
	    "r 3 4",
	    "r 65536 65536",
	    "r 2147483647 2147483647",
	    "r 010 0x10",
	    "r 1234567890123456",
	    "r 3 abc",
	    "r abc 4",
	    "r 7",
	    "r",
	};
	for (std::string_view input : inputs) {
		SCOPED_TRACE(input);
		ProcessResult shapes = run_process(program_path("shapecalc"), input);
		ProcessResult quads = run_process(program_path("quadcalc"), input);
		std::string results = after_letter_line(quads.out);
		EXPECT_NE(results, "");
		EXPECT_EQ(after_letter_line(shapes.out), results);
		EXPECT_EQ(shapes.status, quads.status);
	}
}
