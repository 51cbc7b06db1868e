// factable, to write yourself: ten numbers are read one after the other;
// for each, write "factorial of " (in 15 columns), the number, " = " and
// its factorial (in 10 columns), multiplied with wrapping_mul, and end the
// line.  A product that has wrapped to 0 stays 0: stop multiplying there.
#include <console>

using namespace console;

int main()
{
	std::int32_t iteration = 0;
	std::int32_t n = 0;
	std::int32_t product = 0;
	std::int32_t multiplier = 0;

	// Your loops go here: ten numbers, and for each its factorial.
	read_integer(n);
}
