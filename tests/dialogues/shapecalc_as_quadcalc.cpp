#include "../process.h"
#include "../programs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
