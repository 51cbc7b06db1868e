// quadcalc: perimeter and area of a square ("s") or, for any other letter,
// of a rectangle.
#include <console>

using namespace console;

int main()
{
	char shape = '\0';
	std::int32_t side = 0;
	std::int32_t side1 = 0;
	std::int32_t side2 = 0;

	// The texts are the dialogue's own, byte for byte, as every table has
	// them: the blanks around a prompt and the spelling "recatngle" stay.
	write_text(" enter geometric shape type  ");
	line_end();
	read_raw_character(shape);
	write_character(shape);
	line_end();

	if (shape == 's') {
		write_text("enter square side ");
		read_integer(side);
		write_text(" square perimeter = ");
		write_floating(side * 4.0);
		line_end();
		// In double: the exact square rounded once, never wrapped.
		write_text(" square area      = ");
		write_floating(static_cast<double>(side) * side);
		line_end();
	} else {
		write_text("enter recatngle side1 and side2 ");
		read_integer(side1);
		read_integer(side2);
		write_text(" recatngle perimeter = ");
		write_integer(wrapping_mul(wrapping_add(side1, side2), 2));
		line_end();
		write_text(" recatngle area      = ");
		write_integer(wrapping_mul(side1, side2));
		line_end();
	}
}
