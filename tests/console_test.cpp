// The console rules, behaviour by behaviour, over an in-memory byte source
// and sink.
#include <console>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_view_literals;
using console::Console;
using console::State;

namespace {

// Hands out its bytes at most `chunk` at a time, so reads that straddle a
// refill are exercised too.
struct MemorySource {
	std::string_view bytes;
	// With the default only the caller's capacity and the remaining bytes limit a read; a chunk of
	// 1 forces a refill for each byte.
	std::size_t chunk = SIZE_MAX;
	// Counts calls that return 0 as well, so a test can tell whether the source was asked again
	// after its end.
	int reads = 0;

	static std::size_t read(void *context, char *data, std::size_t capacity)
	{
		auto *self = static_cast<MemorySource *>(context);
		++self->reads;
		std::size_t n = std::min({capacity, self->chunk, self->bytes.size()});
		// A default string_view holds a null pointer, which memcpy must not be given even for zero
		// bytes.
		if (n > 0)
			std::memcpy(data, self->bytes.data(), n);
		// Only the view moves forward; the bytes belong to the caller and must outlive the source.
		self->bytes.remove_prefix(n);
		return n;
	}
};

// Keeps each write it is given as one block; fails every write once
// `fail_with` is set.
struct MemorySink {
	std::vector<std::string> blocks;
	int fail_with = 0;

	static int write(void *context, const char *data, std::size_t size)
	{
		auto *self = static_cast<MemorySink *>(context);
		// Tested before anything is stored, so a failed write leaves no block behind.
		if (self->fail_with != 0)
			return self->fail_with;
		self->blocks.emplace_back(data, size);
		return 0;
	}
	std::string bytes() const
	{
		std::string all;
		for (const auto &b : blocks)
			all += b;
		return all;
	}
};

// The console holds the addresses of source and sink, so they are declared before it. Members are
// destroyed in reverse order, which means the sink still exists when the console writes out its
// remaining bytes at destruction.
struct Fixture {
	MemorySource source;
	MemorySink sink;
	Console console{{MemorySource::read, &source}, {MemorySink::write, &sink}};

	explicit Fixture(std::string_view input = {}, std::size_t chunk = SIZE_MAX)
	    : source{input, chunk}
	{}
	std::string written()
	{
		// Without the flush, short output would still sit in the console's buffer and the sink
		// would look empty.
		console.flush();
		return sink.bytes();
	}
};

// Names each parameterised case by the edge it probes.
struct NameOf {
	// Works for each case type that has a name member. GoogleTest needs these names to be unique
	// within a table and made of letters, digits and underscores.
	template <class Case>
	std::string operator()(const ::testing::TestParamInfo<Case> &param) const
	{
		return param.param.name;
	}
};

// Comparing words instead of enum values makes a failed check print the state's name.
const char *state_name(State s)
{
	return s == State::good ? "good" : s == State::ended ? "ended" : "failed";
}

// ---- read integer ----

struct IntegerCase {
	const char *name;
	std::string_view input;
	std::int32_t stored; // the target starts at 77
	// What drain_input returns after the read, so a row also fixes how many characters the number
	// took.
	std::string_view unread;
	State state;
};

// GoogleTest finds this overload by argument type; without it a failing case would be shown as the
// raw bytes of the struct.
void PrintTo(const IntegerCase &c, std::ostream *os)
{
	*os << c.name;
}

// Near the limit, the rows can be traced by counting characters. In sign_counts_among_fifteen the
// minus, thirteen zeros and the 1 make fifteen, so the 2 stays unread and -1 is stored. In
// fifteen_then_end the leading zero makes 17 octal, which is 15, and the state is still good
// because the number stops at the limit before the end is met; with the shorter "42" the end is
// met and the state is ended.
const IntegerCase integer_cases[] = {
    {"decimal", "42\n", 42, "\n", State::good},
    {"negative", "-17 ", -17, " ", State::good},
    {"plus_sign", "+5x", 5, "x", State::good},
    {"octal", "010 ", 8, " ", State::good},
    {"octal_leading_zeros", "007 ", 7, " ", State::good},
    {"hexadecimal", "0x1A;", 26, ";", State::good},
    {"hexadecimal_upper_x", "0XfF ", 255, " ", State::good},
    {"negative_hexadecimal", "-0x10 ", -16, " ", State::good},
    {"lone_zero", "0 ", 0, " ", State::good},
    // A digit outside the base ends the number and begins the next read.
    {"nine_after_octal_zero", "09", 0, "9", State::good},
    {"eight_after_octal_zero", "08", 0, "8", State::good},
    {"letters_after_digits", "12abc", 12, "abc", State::good},
    {"g_after_hexadecimal", "0x1g", 1, "g", State::good},
    {"skips_all_whitespace", "  \n\t\r\v\f 7 ", 7, " ", State::good},
    {"crlf_before_and_after", "\r\n5\r\n", 5, "\r\n", State::good},
    // A failed read puts back what it collected and stores 0.
    {"not_a_number", "abc", 0, "abc", State::failed},
    {"x_without_digit", "0x\n", 0, "0x\n", State::failed},
    {"x_then_end", "0x", 0, "0x", State::failed},
    {"signed_x_without_digit", "-0xz", 0, "-0xz", State::failed},
    {"lone_minus", "- 5", 0, "- 5", State::failed},
    {"lone_plus_then_end", "+", 0, "+", State::failed},
    {"two_signs", "+-1", 0, "+-1", State::failed},
    // Bytes 128 to 255 are neither white space nor digits.
    {"byte_160_is_not_space",
     "\xa0"
     "5",
     0,
     "\xa0"
     "5",
     State::failed},
    {"byte_255_ends_digits", "12\xff", 12, "\xff", State::good},
    {"nul_is_not_space",
     "\0"
     "5"sv,
     0,
     "\0"
     "5"sv,
     State::failed},
    // Clamped to the 32-bit range, never failed.
    {"largest", "2147483647 ", 2147483647, " ", State::good},
    {"clamped_above", "99999999999 ", 2147483647, " ", State::good},
    {"smallest", "-2147483648 ", INT32_MIN, " ", State::good},
    {"clamped_below", "-2147483649 ", INT32_MIN, " ", State::good},
    {"hexadecimal_clamped", "0xFFFFFFFF ", 2147483647, " ", State::good},
    // 15 characters are taken, counting the sign and the x.
    {"fifteen_digits", "123456789012345 ", 2147483647, " ", State::good},
    {"sixteen_digits", "1234567890123456", 2147483647, "6", State::good},
    {"sign_counts_among_fifteen", "-000000000000012", -1, "2", State::good},
    {"x_counts_among_fifteen", "0x0000000000001F", 1, "F", State::good},
    {"fifteen_then_end", "000000000000017", 15, "", State::good},
    // The end of input inside a number stores it and ends the state.
    {"end_inside_number", "42", 42, "", State::ended},
    {"end_after_octal_zero", "0", 0, "", State::ended},
    {"empty", "", 77, "", State::failed},
    {"whitespace_only", " \n\t", 77, "", State::failed},
};

class ReadInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, StoresLeavesAndSetsState)
{
	const IntegerCase &c = GetParam();
	// The same expectations must hold when the input arrives whole and when it arrives byte by
	// byte, so put-back characters have to survive refills.
	for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
		Fixture f(c.input, chunk);
		// No row parses to 77, so finding it afterwards proves that nothing was stored, as opposed
		// to the 0 that a malformed number stores.
		std::int32_t target = 77;
		f.console.read_integer(target);
		EXPECT_EQ(target, c.stored) << "chunk " << chunk;
		EXPECT_STREQ(state_name(f.console.state()), state_name(c.state))
		    << "chunk " << chunk;
		// Drained after the state has been compared, because draining consumes input.
		EXPECT_EQ(f.console.drain_input(), c.unread) << "chunk " << chunk;
	}
}

INSTANTIATE_TEST_SUITE_P(Table, ReadInteger, ::testing::ValuesIn(integer_cases), NameOf{});

// The targets start at 1 and 2 so that a stored 0 differs from an untouched variable: the first
// read fails and stores 0, the second must not store at all.
TEST(ReadIntegerState, ReadAfterFailureLeavesTargetAlone)
{
	Fixture f("abc 5");
	std::int32_t first = 1, second = 2;
	f.console.read_integer(first);
	f.console.read_integer(second);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 2);
	EXPECT_EQ(f.console.state(), State::failed);
}

// Separates the two states that follow the end of input: ended means the 3 was still read
// successfully, and only the next attempt turns the state into failed.
TEST(ReadIntegerState, ReadAfterEndDoesNothingAndFails)
{
	Fixture f("3");
	std::int32_t first = 1, second = 2;
	f.console.read_integer(first);
	ASSERT_EQ(f.console.state(), State::ended);
	f.console.read_integer(second);
	EXPECT_EQ(first, 3);
	EXPECT_EQ(second, 2);
	EXPECT_EQ(f.console.state(), State::failed);
}

TEST(ReadIntegerState, SixteenthDigitBeginsNextRead)
{
	// The sign and fourteen digits fill the first read, giving -12345678901234, which is clamped.
	// The remaining 567 is read as a number of its own.
	Fixture f("-12345678901234567 ");
	std::int32_t first = 0, second = 0;
	f.console.read_integer(first);
	f.console.read_integer(second);
	EXPECT_EQ(first, INT32_MIN);
	EXPECT_EQ(second, 567);
}

TEST(ReadIntegerState, NeverAsksTheSourceAgainAfterItsEnd)
{
	// A terminal gives an end for each Ctrl-D; one must be enough.
	Fixture f("7");
	std::int32_t n = 0;
	char c = 0;
	f.console.read_integer(n);
	f.console.read_integer(n);
	f.console.read_raw_character(c);
	f.console.read_character(c);
	// One call delivers the 7 and one reports the end; the three later reads must add none.
	EXPECT_EQ(f.source.reads, 2);
}

// ---- read character and read raw character ----

struct CharacterCase {
	const char *name;
	std::string_view input;
	// Each row describes two independent reads of the same input, one by each function, and not
	// one read after the other.
	char raw; // what read raw character stores (target starts at 'q')
	State raw_state;
	char skipping; // what read character stores
	State skipping_state;
};

void PrintTo(const CharacterCase &c, std::ostream *os)
{
	*os << c.name;
}

// In blanks_then_end the raw read succeeds with the space, while the skipping read passes both
// blanks, meets the end and leaves 'q' in place.
const CharacterCase character_cases[] = {
    {"letter", "s\n", 's', State::good, 's', State::good},
    {"leading_blank", " s", ' ', State::good, 's', State::good},
    {"leading_newline", "\n\ts", '\n', State::good, 's', State::good},
    {"crlf_then_letter", "\r\nx", '\r', State::good, 'x', State::good},
    {"nul_is_a_character", "\0"sv, '\0', State::good, '\0', State::good},
    {"byte_160_is_a_character", " \xa0", ' ', State::good, '\xa0', State::good},
    // At the end raw read stores code 255; the skipping read stores nothing.
    {"empty", "", '\xff', State::failed, 'q', State::failed},
    {"blanks_then_end", " \n", ' ', State::good, 'q', State::failed},
};

class ReadCharacter : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(ReadCharacter, RawAndSkipping)
{
	const CharacterCase &c = GetParam();
	Fixture raw(c.input);
	char target = 'q';
	raw.console.read_raw_character(target);
	EXPECT_EQ(target, c.raw);
	EXPECT_STREQ(state_name(raw.console.state()), state_name(c.raw_state));

	// A fresh fixture is needed because the raw read has already consumed input and may have
	// changed the state.
	Fixture skipping(c.input);
	target = 'q';
	skipping.console.read_character(target);
	EXPECT_EQ(target, c.skipping);
	EXPECT_STREQ(state_name(skipping.console.state()), state_name(c.skipping_state));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadCharacter, ::testing::ValuesIn(character_cases), NameOf{});

TEST(ReadCharacterState, ReadsAfterFailureDoNothing)
{
	Fixture f("");
	char a = 'a', b = 'b';
	std::int32_t n = 5;
	f.console.read_raw_character(a);
	f.console.read_raw_character(b);
	f.console.read_integer(n);
	// Code 255 is stored only by the read that meets the end. The second raw read finds the state
	// already failed and leaves its target alone.
	EXPECT_EQ(a, '\xff');
	EXPECT_EQ(b, 'b');
	EXPECT_EQ(n, 5);
}

TEST(ReadCharacterState, RawReadTakesWhatANumberLeft)
{
	Fixture f("12abc");
	std::int32_t n = 0;
	char c = 0;
	f.console.read_integer(n);
	f.console.read_raw_character(c);
	// The number stops in front of the a, and that character must come back as the very next one,
	// without being lost or skipped.
	EXPECT_EQ(c, 'a');
}

// ---- write floating value ----

struct FloatingCase {
	const char *name;
	double value;
	const char *text;
};

// Prints the expected text instead of the name, since the text is what identifies a floating case.
void PrintTo(const FloatingCase &c, std::ostream *os)
{
	*os << c.text;
}

// The form is chosen by the exponent after rounding: -4 to 5 is plain, the rest scientific. So
// 999999.5, with exponent 5, carries to 1.00000 with exponent 6 and prints as 1e+006, while
// 0.00009999995 carries from exponent -5 to -4 and prints as 0.0001.
const FloatingCase floating_cases[] = {
    {"whole", 20.0, "20"},
    {"circle_perimeter_of_5", 31.400000000000002, "31.4"},
    {"circle_area_of_5", 78.5, "78.5"},
    {"negative", -6.28, "-6.28"},
    {"six_digits_rounded", 775303.68, "775304"},
    {"million_turns_scientific", 1000000.0, "1e+006"},
    {"scientific_drops_trailing_zeros", 1002001.0, "1.002e+006"},
    {"three_digits_scientific", 3140000.0, "3.14e+006"},
    {"two_digit_exponent_padded_to_three", 15241383936.0, "1.52414e+010"},
    {"zero", 0.0, "0"},
    {"negative_zero_unsigned", -0.0, "0"},
    {"one", 1.0, "1"},
    {"tenth", 0.1, "0.1"},
    {"largest_plain_power_of_ten", 100000.0, "100000"},
    {"six_digits_plain", 123456.0, "123456"},
    {"seven_digits_turn_scientific", 1234567.0, "1.23457e+006"},
    // Ties at the sixth digit go up, not to even as printf's %g does.
    {"tie_rounds_up_not_to_even", 1221025.0, "1.22103e+006"},
    {"plain_tie_rounds_up", 123456.5, "123457"},
    {"smallest_integer", -2147483648.0, "-2.14748e+009"},
    // The carry runs across a decade and can switch the form.
    {"carry_into_scientific", 999999.5, "1e+006"},
    {"carry_below_a_million", 999999.7, "1e+006"},
    {"carry_into_plain", 0.00009999995, "0.0001"},
    // 9.999995 is just below the tie, but its 17 digits are not: the first
    // rounding makes the tie that the second rounds up.
    {"first_rounding_makes_a_tie", 9.999995, "10"},
    // 99999.95 is 99999.949999999997: the 17 digits keep the 4.
    {"seventeen_digits_keep_a_four", 99999.95, "99999.9"},
    {"below_the_tie_rounds_down", 123456.45, "123456"},
    // Exponent -4 is still plain; -5 is scientific.
    {"exponent_minus_4_plain", 0.0001, "0.0001"},
    {"negative_value_exponent_minus_4_plain", -0.0001, "-0.0001"},
    {"plain_after_leading_zeros", 0.000123456, "0.000123456"},
    {"exponent_minus_5_scientific", 0.00001, "1e-005"},
    {"small_scientific", 2.5e-5, "2.5e-005"},
    {"large_power_of_ten", 1e15, "1e+015"},
    {"exponent_of_three_digits", 1e300, "1e+300"},
    {"negative_exponent_of_three_digits", 1e-300, "1e-300"},
    {"largest_double", 1.7976931348623157e308, "1.79769e+308"},
    {"most_negative_double", -1.7976931348623157e308, "-1.79769e+308"},
    {"smallest_subnormal", 5e-324, "4.94066e-324"},
};

class WriteFloating : public ::testing::TestWithParam<FloatingCase> {};

TEST_P(WriteFloating, SixSignificantDigits)
{
	Fixture f;
	f.console.write_floating(GetParam().value);
	EXPECT_EQ(f.written(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFloating, ::testing::ValuesIn(floating_cases), NameOf{});

// ---- padding ----

struct PaddingCase {
	const char *name;
	std::int32_t width;
	// A plain function pointer, to which lambdas without captures convert, lets one table cover
	// text, integer, floating and character output.
	void (*write)(Console &);
	std::string_view text;
};

void PrintTo(const PaddingCase &c, std::ostream *os)
{
	*os << c.name;
}

// The widths are picked around the length of the item. "factorial of " has 13 characters, so 15
// adds two spaces and 13 adds none; -288522240 fills a field of 10 exactly, and -2102132736 has 11
// characters and must come out whole.
const PaddingCase padding_cases[] = {
    {"text_wider_field", 15, [](Console &c) { c.write_text("factorial of "); }, "  factorial of "},
    {"text_equal_field", 13, [](Console &c) { c.write_text("factorial of "); }, "factorial of "},
    {"text_narrower_field", 5, [](Console &c) { c.write_text("factorial of "); }, "factorial of "},
    {"integer_wider_field", 10, [](Console &c) { c.write_integer(120); }, "       120"},
    {"negative_integer_wider_field", 10, [](Console &c) { c.write_integer(-288522240); },
     "-288522240"},
    {"integer_longer_than_field", 10, [](Console &c) { c.write_integer(-2102132736); },
     "-2102132736"},
    {"smallest_integer", 12, [](Console &c) { c.write_integer(INT32_MIN); }, " -2147483648"},
    {"floating", 8, [](Console &c) { c.write_floating(-6.28); }, "   -6.28"},
    {"character", 3, [](Console &c) { c.write_character('x'); }, "  x"},
    {"zero_width", 0, [](Console &c) { c.write_integer(7); }, "7"},
    {"negative_width_is_none", -4, [](Console &c) { c.write_integer(7); }, "7"},
    {"wider_than_spaces_kept_at_hand", 40, [](Console &c) { c.write_character('|'); },
     "                                       |"},
    // A width applies to one item only, even the newline of a line end.
    {"width_used_once", 4,
     [](Console &c) {
	     // The width of 4 turns this item into three spaces and a 1; the 2 that follows gets no
	     // padding.
	     c.write_integer(1);
	     c.write_integer(2);
     },
     "   12"},
    {"line_end_takes_width", 3, [](Console &c) { c.line_end(); }, "  \n"},
};

class Padding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(Padding, RightAlignsWithoutCutting)
{
	Fixture f;
	// Set before the case's writer runs, because the width is used up by the first item written.
	f.console.set_field_width(GetParam().width);
	GetParam().write(f.console);
	EXPECT_EQ(f.written(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, Padding, ::testing::ValuesIn(padding_cases), NameOf{});

TEST(WriteInteger, DecimalWithoutDecoration)
{
	Fixture f;
	// Zero and both ends of the range are included because the smallest value has no positive
	// counterpart in 32 bits, so simply negating it would overflow.
	for (std::int32_t v : {0, 7, -7, 2147483647, INT32_MIN}) {
		f.console.write_integer(v);
		f.console.write_character(',');
	}
	EXPECT_EQ(f.written(), "0,7,-7,2147483647,-2147483648,");
}

// ---- the output buffer ----

constexpr std::size_t buffer_size = Console::buffer_size;

TEST(Buffer, HoldsBytesUntilFull)
{
	Fixture f;
	// One byte short of full pins the exact moment of the write: the byte that fills the buffer
	// sends it, without waiting for the next one.
	const std::string all_but_one(buffer_size - 1, 'a');
	f.console.write_text(all_but_one);
	EXPECT_TRUE(f.sink.blocks.empty());
	f.console.write_character('b');
	ASSERT_EQ(f.sink.blocks.size(), 1u);
	EXPECT_EQ(f.sink.blocks[0], all_but_one + "b");
	f.console.write_character('c');
	EXPECT_EQ(f.sink.blocks.size(), 1u);
	EXPECT_EQ(f.written(), all_but_one + "bc");
}

TEST(Buffer, LongTextLeavesInFullBlocks)
{
	Fixture f;
	// Less than a full block as long as buffer_size is above 40, so this part has to stay behind
	// until the explicit flush.
	const std::size_t rest = buffer_size / 2 + 20;
	f.console.write_text(std::string(2 * buffer_size + rest, 'a'));
	ASSERT_EQ(f.sink.blocks.size(), 2u);
	EXPECT_EQ(f.sink.blocks[0].size(), buffer_size);
	EXPECT_EQ(f.sink.blocks[1].size(), buffer_size);
	f.console.flush();
	EXPECT_EQ(f.sink.blocks.back().size(), rest);
}

// A bare newline is buffered like any other character, so both lines reach the sink together in
// the single block that line_end causes.
TEST(Buffer, LineEndFlushesBareNewlineDoesNot)
{
	Fixture f;
	f.console.write_text("one");
	f.console.bare_newline();
	EXPECT_TRUE(f.sink.blocks.empty());
	f.console.write_text("two");
	f.console.line_end();
	ASSERT_EQ(f.sink.blocks.size(), 1u);
	EXPECT_EQ(f.sink.blocks[0], "one\ntwo\n");
}

TEST(Buffer, EachReadFlushesFirst)
{
	using Read = void (*)(Console &);
	const Read reads[] = {
	    [](Console &c) {
		    char t;
		    c.read_raw_character(t);
	    },
	    [](Console &c) {
		    char t;
		    c.read_character(t);
	    },
	    [](Console &c) {
		    std::int32_t t;
		    c.read_integer(t);
	    },
	};
	for (Read read : reads) {
		// Each kind of read gets its own console, since a read that meets the end would leave the
		// state failed and stop the next one from flushing.
		Fixture f("x");
		f.console.write_text("prompt ");
		// The source is asked only after the prompt has left.
		f.source.bytes = {};
		read(f.console);
		ASSERT_EQ(f.sink.blocks.size(), 1u);
		EXPECT_EQ(f.sink.blocks[0], "prompt ");
	}
}

// The first read uses up the empty input. After that a read returns without doing anything, and
// this includes the flush, so "held" stays in the buffer.
TEST(Buffer, ReadsAfterTheInputIsLostDoNotFlush)
{
	Fixture f("");
	std::int32_t n = 0;
	f.console.read_integer(n);
	f.console.write_text("held");
	f.console.read_integer(n);
	EXPECT_TRUE(f.sink.blocks.empty());
}

TEST(Buffer, EmptyFlushWritesNothing)
{
	Fixture f;
	f.console.flush();
	f.console.line_end();
	f.console.flush();
	// Of the three calls only line_end has a byte to send. If an empty flush reached the sink,
	// there would be more blocks.
	EXPECT_EQ(f.sink.blocks.size(), 1u);
}

TEST(Buffer, WrittenOutAtTheEnd)
{
	// Built by hand instead of with Fixture, because the sink has to outlive the console to be
	// examined after its destruction.
	MemorySource source{""};
	MemorySink sink;
	{
		Console c{{MemorySource::read, &source}, {MemorySink::write, &sink}};
		c.write_text("last");
		EXPECT_TRUE(sink.blocks.empty());
	}
	ASSERT_EQ(sink.blocks.size(), 1u);
	EXPECT_EQ(sink.blocks[0], "last");
}

TEST(Buffer, WritesAfterAFailedWriteDoNothing)
{
	// A static can be used by the lambda without a capture. It keeps its value between runs of the
	// test, hence the separate assignment that resets it.
	static int reported = 0;
	reported = 0;
	MemorySource source{""};
	MemorySink sink;
	Console c{{MemorySource::read, &source}, {MemorySink::write, &sink}, [](int error) {
		          reported = error;
	          }};
	sink.fail_with = ENOSPC;
	c.write_text("lost");
	// The text alone fits in the buffer, so it is this flush that first reaches the failing sink.
	c.line_end();
	EXPECT_EQ(reported, ENOSPC);
	EXPECT_TRUE(c.output_failed());
	// The sink works again from here on, so blocks that stay empty show that the console itself
	// has stopped writing.
	sink.fail_with = 0;
	reported = 0;
	c.write_text("also lost");
	c.line_end();
	c.flush();
	EXPECT_TRUE(sink.blocks.empty());
	EXPECT_EQ(reported, 0) << "reported once only";
}

// ---- integer arithmetic ----

TEST(Wrapping, KeepsTheLow32Bits)
{
	using namespace console;
	EXPECT_EQ(wrapping_add(2147483647, 1), INT32_MIN);
	EXPECT_EQ(wrapping_sub(INT32_MIN, 1), 2147483647);
	EXPECT_EQ(wrapping_mul(65536, 65536), 0);
	// The full product is 6227020800; taking away 4294967296, which is 2 to the power 32, leaves
	// 1932053504.
	EXPECT_EQ(wrapping_mul(479001600, 13), 1932053504);
	EXPECT_EQ(wrapping_mul(-1, INT32_MIN), INT32_MIN);
	// The true quotient, 2147483648, is one more than the largest value and wraps back to the
	// smallest.
	EXPECT_EQ(wrapping_div(INT32_MIN, -1), INT32_MIN);
	// Truncation goes toward zero, so -3.5 becomes -3 and not -4.
	EXPECT_EQ(wrapping_div(-7, 2), -3);
	EXPECT_EQ(wrapping_div(7, -1), -7);
}

// (a / b) * b + a % b == a holds for every pair the division takes; the
// remainder alone also takes a divisor of 0.
TEST(Wrapping, RemainderIsDefinedForEveryPair)
{
	using namespace console;
	struct Case {
		std::int32_t a, b, remainder;
		const char *why;
	};
	const Case cases[] = {
	    {7, 2, 1, "the plain case"},
	    {-7, 2, -1, "the sign is the dividend's, as truncation toward zero gives"},
	    {7, -2, 1, "the divisor's sign does not count"},
	    {INT32_MIN, -1, 0, "the one pair whose % is undefined behaviour in C++"},
	    {INT32_MIN, 2, 0, "the least value is even"},
	    {INT32_MIN, INT32_MAX, -1, "the widest pair that % itself takes"},
	    {5, 0, 5, "no divisor leaves the dividend"},
	    {INT32_MIN, 0, INT32_MIN, "and does not wrap it"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(wrapping_rem(c.a, c.b), c.remainder)
		    << c.a << " % " << c.b << ": " << c.why;
		// For -7 and 2 this gives -3 * 2 + -1 = -7. For INT32_MIN and -1 the quotient and the
		// product both wrap to INT32_MIN, so the identity still holds, which is why the wrapping
		// functions are used here instead of plain operators.
		if (c.b != 0) {
			EXPECT_EQ(wrapping_add(wrapping_mul(wrapping_div(c.a, c.b), c.b),
			                       wrapping_rem(c.a, c.b)),
			          c.a)
			    << c.a << " % " << c.b;
		}
	}
	// Constant evaluation rejects undefined behaviour, so applying % directly to this pair would
	// not compile.
	static_assert(wrapping_rem(INT32_MIN, -1) == 0, "usable in constant expressions");
}

} // namespace
