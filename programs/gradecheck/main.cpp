// gradecheck: a grade of 60 or more obtained in the first attempt is
// reported and ends the run; anything else is a plain pass.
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

	if (grade >= 60 && attempt == 1) {
		write_text(" good student   ");
		write_text("passed in attempt  ");
		write_integer(attempt);
		write_text("  and his grade is  ");
		write_integer(grade);
		line_end();
		end_now(0);
	}
	write_text("Pass ");
	line_end();
}
