// arithcalc: product, sum, difference or quotient of two integers, chosen
// by an operation character.
#include <console>

using namespace console;

int main()
{
	char operation = '\0';
	std::int32_t first = 0;
	std::int32_t second = 0;

	write_text("  enter the mathematical operation  : ");
	read_character(operation);
	line_end();
	write_text(" enter values now :  ");
	line_end();
	read_integer(first);
	read_integer(second);

	switch (operation) {
	case '*':
		write_integer(wrapping_mul(first, second));
		line_end();
		break;
	case '+':
		write_integer(wrapping_add(first, second));
		line_end();
		break;
	case '-':
		write_integer(wrapping_sub(first, second));
		line_end();
		break;
	case '/':
		// A quotient by zero has no value: the operation cannot be done.
		if (second == 0)
			write_text("undefined operation ");
		else
			write_integer(wrapping_div(first, second));
		line_end();
		break;
	default:
		write_text("undefined operation ");
		line_end();
		break;
	}
	return 0;
}
