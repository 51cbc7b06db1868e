// countup: one line for each count from 1 up to a limit.
#include <console>

using namespace console;

int main()
{
	std::int32_t counter = 0;
	std::int32_t limit = 0;

	read_integer(limit);
	// counter < limit <= 2147483647, so counter + 1 never overflows.
	while (counter < limit) {
		counter = counter + 1;
		write_text("counter = ");
		set_field_width(3);
		write_integer(counter);
		// No flush per line: the lines leave in full buffers.
		bare_newline();
	}
}
