// shapecalc: perimeter and area of a square ("s"), a rectangle ("r") or a
// circle ("c"), or half the product of a triangle's height and base ("t").
#include <console>

using namespace console;

int main()
{
	char shape = '\0';
	std::int32_t side = 0;
	std::int32_t side1 = 0;
	std::int32_t side2 = 0;
	std::int32_t radius = 0;
	std::int32_t height = 0;
	std::int32_t base = 0;

	// The texts are the dialogue's own, byte for byte, as every table has
	// them: the blanks around a prompt and the spelling "recatngle" stay.
	write_text(" enter geometric shape type  ");
	line_end();
	read_raw_character(shape);
	write_character(shape);
	line_end();

	// The square and the rectangle answer exactly as quadcalc does.
	if (shape == 's') {
		write_text("enter square side ");
		read_integer(side);
		write_text(" square perimeter = ");
		write_floating(side * 4.0);
		line_end();
		write_text(" square area      = ");
		write_floating(static_cast<double>(side) * side);
		line_end();
	} else if (shape == 'r') {
		write_text("enter recatngle side1 and side2 ");
		read_integer(side1);
		read_integer(side2);
		write_text(" recatngle perimeter = ");
		write_integer(wrapping_mul(wrapping_add(side1, side2), 2));
		line_end();
		write_text(" recatngle area      = ");
		write_integer(wrapping_mul(side1, side2));
		line_end();
	} else if (shape == 'c') {
		write_text("enter circle radius : ");
		read_integer(radius);
		write_text(" circle perimeter  = ");
		write_floating(radius * 6.28);
		line_end();
		write_text(" circle area           = ");
		write_floating((static_cast<double>(radius) * radius) * 3.14);
		line_end();
	} else if (shape == 't') {
		write_text("enter triangle height and base : ");
		read_integer(height);
		read_integer(base);
		// No label and no line end: the result goes out when the run ends.
		write_integer(wrapping_div(wrapping_mul(height, base), 2));
	} else {
		write_text(" unrecognized shape ");
		line_end();
	}
}
