// passmark, to write yourself: the grade is read; write "Pass " and end the
// line when it is 50 or more, then set the success flag, whatever the grade,
// and write it.
#include <console>

using namespace console;

int main()
{
	std::int32_t grade = 0;
	bool successful = false;

	write_text("student grade = ");
	read_integer(grade);
	// Your test of the grade goes here.

	write_text(" successful = ");
	write_integer(successful ? 1 : 0);
	line_end();
}
