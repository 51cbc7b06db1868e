// The doubles that quadcalc and shapecalc compute, bit for bit as on x86-64,
// where each product is rounded to double on its own.  Intermediate values
// kept wider (the x87 unit of 32-bit x86) change the last bit for some
// inputs although the six printed digits stay the same, so the dialogues
// alone would not notice.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// Read at run time, so the compiler cannot fold the products into constants.
std::int32_t at_run_time(std::int32_t value)
{
	volatile std::int32_t stored = value;
	return stored;
}

std::uint64_t bits(double value)
{
	return std::bit_cast<std::uint64_t>(value);
}

// A radius or a side, and the bits of the perimeter and area it gives.
struct Shape {
	const char *edge;
	std::int32_t size;
	std::uint64_t perimeter;
	std::uint64_t area;
};

const Shape circles[] = {
    {"small", 5, 0x403f666666666667, 0x4053a00000000000},
    // The smallest radius whose area changes when its last product is
    // rounded twice, to 64 bits of mantissa and then to 53.
    {"area_rounded_twice", 1643, 0x40c427051eb851ec, 0x41602acdbb851eb9},
    // The same for the perimeter, and its mirror image.
    {"perimeter_rounded_twice", 3807, 0x40d758fd70a3d70b, 0x4185b3460ee147ae},
    {"negative_perimeter_rounded_twice", -3807, 0xc0d758fd70a3d70b, 0x4185b3460ee147ae},
    {"area_rounded_twice_larger", 840841, 0x415424b85eb851ec, 0x4280271d4c5bf2b9},
    // The smallest radius whose square is not exact in double: the area
    // rounds the square before multiplying, x87 only after.
    {"square_inexact", 94906267, 0x41c1c334ae6147ae, 0x43591eb85e236cf5},
    {"largest", 2147483647, 0x42091eb851b947ae, 0x43e91eb851870a3e},
    {"smallest", -2147483647 - 1, 0xc2091eb851eb851f, 0x43e91eb851eb851f},
};

const Shape squares[] = {
    {"small", 1105, 0x40b1440000000000, 0x4132a1a100000000},
    // The square needs 62 bits and is rounded to 53.
    {"largest", 2147483647, 0x41ffffffffc00000, 0x43cfffffff800000},
    {"smallest", -2147483647 - 1, 0xc200000000000000, 0x43d0000000000000},
};

// The expressions are the programs' own.
TEST(CompilerDoubles, CirclePerimeterAndAreaRoundedOnce)
{
	for (const Shape &c : circles) {
		SCOPED_TRACE(c.edge);
		const std::int32_t radius = at_run_time(c.size);
		EXPECT_EQ(bits(radius * 6.28), c.perimeter);
		EXPECT_EQ(bits((static_cast<double>(radius) * radius) * 3.14), c.area);
	}
}

TEST(CompilerDoubles, SquarePerimeterAndAreaRoundedOnce)
{
	for (const Shape &s : squares) {
		SCOPED_TRACE(s.edge);
		const std::int32_t side = at_run_time(s.size);
		EXPECT_EQ(bits(side * 4.0), s.perimeter);
		EXPECT_EQ(bits(static_cast<double>(side) * side), s.area);
	}
}

} // namespace
