// factable: ten numbers read one after the other, each written with its
// factorial, which wraps around in 32 bits.
#include <console>

using namespace console;

int main()
{
	std::int32_t iteration = 0;
	std::int32_t n = 0;
	std::int32_t product = 0;
	std::int32_t multiplier = 0;

	for (iteration = 0; iteration < 10; iteration = iteration + 1) {
		product = 1;
		read_integer(n);
		// Once the wrapped product is 0 no further factor can change it;
		// stopping there keeps n = 2147483647 from taking 2^31 steps.
		for (multiplier = n; multiplier > 0 && product != 0; multiplier = multiplier - 1)
			product = wrapping_mul(product, multiplier);
		set_field_width(15);
		write_text("factorial of ");
		write_integer(n);
		write_text(" = ");
		set_field_width(10);
		write_integer(product);
		line_end();
	}
}
