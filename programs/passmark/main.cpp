// passmark: "Pass " for a grade of 50 or more, then the success flag, which
// is set whatever the grade.
#include <console>

using namespace console;

int main()
{
	std::int32_t grade = 0;
	bool successful = false;

	write_text("student grade = ");
	read_integer(grade);
	if (grade >= 50) {
		write_text("Pass ");
		line_end();
	}
	successful = true;
	write_text(" successful = ");
	write_integer(successful ? 1 : 0);
	line_end();
}
