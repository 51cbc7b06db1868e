// gradecheck, to write yourself: a grade of 60 or more in the first attempt
// is reported as " good student   passed in attempt  <attempt>  and his
// grade is  <grade>", with its line ended, and ends the run (end_now(0));
// anything else writes "Pass " and ends the line.
#include <console>

using namespace console;

int main()
{
	std::int32_t grade = 0;
	std::int32_t attempt = 0;

	write_text("student grade and attempt ");
	line_end();
	read_integer(grade);
	read_integer(attempt);
	// Your test of both numbers goes here.

	write_text("Pass ");
	line_end();
}
