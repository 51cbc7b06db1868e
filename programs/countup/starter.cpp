// countup, to write yourself: one line "counter = " with the count in three
// columns (set_field_width(3)) for each count from 1 up to the limit read,
// each line ended with bare_newline().
#include <console>

using namespace console;

int main()
{
	std::int32_t counter = 0;
	std::int32_t limit = 0;

	read_integer(limit);
	// Your loop goes here.
}
