// Each form of statement the tracer handles, with counts the tests know; a
// loop on one line is one of them, hence no clang-format.  Also: a for that
// declares, else-if, a local that hides one of main's, a test of every
// shape, stacked labels, a fall-through, end_now.
// clang-format off
#include <console>

using namespace console;

int main()
{
	std::int32_t n = 0;
	std::int32_t total = 0;
	read_integer(n);
	std::int32_t left = n;
	for (;;) {
		if (left == 0)
			break;
		left = left - 1;
	}
	do
		total = total + 1;
	while (total < n);
	for (std::int32_t i = 0; i < n; i = i + 1) total = total + i;
	while (left < n) left = left + 1;
	if (n > 2) {
		bool big = true;
		total = total + (big ? 1 : 0);
	} else if (n > 1)
		total = 0;
	else
		total = 1;
	{
		char n = 'x';
		write_character(n);
	}
	// A negation, an "or", a part that compares nothing, and a comparison
	// of doubles, which go to the ring of values.
	if (!(n < 0) && (total > 100 || n != 1) && left && 0.5 < 1.0)
		total = total + 10;
	switch (n) {
	case 1:
	case 3:
		write_text(" odd");
		break;
	case 2:
		end_now(2);
	default:
		write_text(" even");
	}
	// Case 0's statements fall through to case 1's.
	switch (n % 2) {
	case 0:
		total = total + 100;
	case 1:
		total = total + 1;
	}
	line_end();
	return total;
}
