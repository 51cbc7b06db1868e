#include "console"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace console {

namespace {

bool is_space(int c) noexcept
{
	// Exactly these six; no byte from 128 to 255 is white space.
	return c == ' ' || (c >= '\t' && c <= '\r');
}

int digit_value(int c, int base) noexcept
{
	int d;
	if (c >= '0' && c <= '9')
		d = c - '0';
	else if (c >= 'a' && c <= 'f')
		d = c - 'a' + 10;
	else if (c >= 'A' && c <= 'F')
		d = c - 'A' + 10;
	else
		return -1;
	return d < base ? d : -1;
}

} // namespace

std::size_t format_floating(double value, char *out) noexcept
{
	char *p = out;
	if (std::isnan(value)) {
		std::memcpy(p, "nan", 3);
		return 3;
	}
	// Written always and kept or not: a branch on the sign of varied values
	// would be mispredicted half the time.
	*p = '-';
	p += std::signbit(value) && value != 0 ? 1 : 0;
	if (std::isinf(value)) {
		std::memcpy(p, "inf", 3);
		return static_cast<std::size_t>(p + 3 - out);
	}
	if (value == 0) {
		*p = '0';
		return static_cast<std::size_t>(p + 1 - out);
	}

	// to_chars gives the exact value correctly rounded to 17 digits, with
	// ties to even where we want ties up.  The two can differ only in the
	// 17th digit, and only when that digit is even, so the carry of the
	// second rounding below (which needs the digits 7 to 17 all 9) comes
	// out the same either way.
	char sci[32];
#ifdef CONSOLE_FLOATING_SNPRINTF
	// Where the C++ library has no to_chars for double, the C library's
	// %.16e gives the same 17 digits in the same form.
	const char *end = sci + std::snprintf(sci, sizeof sci, "%.16e", std::fabs(value));
#else
	const char *end = std::to_chars(sci, sci + sizeof sci, std::fabs(value),
	                                std::chars_format::scientific, 16)
	                      .ptr;
#endif
	// sci is d.dddddddddddddddde[+-]dd[d]
	int exponent = 0;
	for (const char *e = sci + 20; e < end; ++e)
		exponent = exponent * 10 + (*e - '0');
	if (sci[19] == '-')
		exponent = -exponent;

	// The first seven digits as a number, rounded half up to six: no branch
	// on the seventh digit, which goes either way as often, and the carry
	// needs no loop.
	std::uint32_t seven = 0;
	for (int i : {0, 2, 3, 4, 5, 6, 7})
		seven = seven * 10 + static_cast<std::uint32_t>(sci[i] - '0');
	std::uint32_t six = (seven + 5) / 10;
	if (six == 1000000) {
		six = 100000;
		++exponent;
	}
	char digits[6];
	for (int i = 5; i >= 0; --i, six /= 10)
		digits[i] = static_cast<char>('0' + six % 10);
	int ndigits = 6;
	while (ndigits > 1 && digits[ndigits - 1] == '0')
		--ndigits;

	if (exponent < -4 || exponent >= 6) {
		*p++ = digits[0];
		if (ndigits > 1) {
			*p++ = '.';
			std::memcpy(p, digits + 1, static_cast<std::size_t>(ndigits - 1));
			p += ndigits - 1;
		}
		*p++ = 'e';
		*p++ = exponent < 0 ? '-' : '+';
		int magnitude = exponent < 0 ? -exponent : exponent;
		*p++ = static_cast<char>('0' + magnitude / 100);
		*p++ = static_cast<char>('0' + magnitude / 10 % 10);
		*p++ = static_cast<char>('0' + magnitude % 10);
	} else if (exponent >= 0) {
		int whole = exponent + 1;
		for (int i = 0; i < whole; ++i)
			*p++ = i < ndigits ? digits[i] : '0';
		if (ndigits > whole) {
			*p++ = '.';
			std::memcpy(p, digits + whole, static_cast<std::size_t>(ndigits - whole));
			p += ndigits - whole;
		}
	} else {
		*p++ = '0';
		*p++ = '.';
		for (int i = -1; i > exponent; --i)
			*p++ = '0';
		std::memcpy(p, digits, static_cast<std::size_t>(ndigits));
		p += ndigits;
	}
	return static_cast<std::size_t>(p - out);
}

void BasicConsole::flush()
{
	if (out_len_ == 0)
		return;
	std::size_t len = out_len_;
	out_len_ = 0;
	if (output_failed_)
		return;
	if (int error = sink_.write(sink_.context, out_, len); error != 0) {
		output_failed_ = true;
		if (on_write_error_ != nullptr)
			on_write_error_(error);
	}
}

void BasicConsole::put(const char *data, std::size_t size)
{
	if (output_failed_)
		return;
	while (size > 0) {
		std::size_t room = buffer_size - out_len_;
		std::size_t n = size < room ? size : room;
		std::memcpy(out_ + out_len_, data, n);
		out_len_ += n;
		data += n;
		size -= n;
		if (out_len_ == buffer_size)
			flush();
	}
}

void BasicConsole::put_padded(const char *data, std::size_t size)
{
	static constexpr char spaces[] = "                                ";
	if (width_ > size) {
		std::size_t pad = width_ - size;
		while (pad > 0) {
			std::size_t n = pad < sizeof spaces - 1 ? pad : sizeof spaces - 1;
			put(spaces, n);
			pad -= n;
		}
	}
	width_ = 0;
	put(data, size);
}

void BasicConsole::put_character(char c)
{
	put_padded(&c, 1);
}

void BasicConsole::write_floating(double value)
{
	char text[max_floating_length];
	write_text({text, format_floating(value, text)});
}

// Next input byte without taking it, or -1 at the end of the input.
int BasicConsole::peek()
{
	if (back_len_ > 0)
		return static_cast<unsigned char>(back_[back_len_ - 1]);
	if (in_pos_ == in_len_) {
		if (source_ended_)
			return -1;
		in_pos_ = 0;
		in_len_ = source_.read(source_.context, in_, sizeof in_);
		if (in_len_ == 0) {
			// Never ask again: a terminal would wait for a second end.
			source_ended_ = true;
			return -1;
		}
	}
	return static_cast<unsigned char>(in_[in_pos_]);
}

// Takes the byte peek() just returned.
void BasicConsole::consume() noexcept
{
	if (back_len_ > 0)
		--back_len_;
	else
		++in_pos_;
}

void BasicConsole::unread(const char *data, std::size_t size) noexcept
{
	while (size > 0)
		back_[back_len_++] = data[--size];
}

void BasicConsole::read_raw_character(char &target)
{
	if (state_ != State::good)
		return;
	flush();
	int c = peek();
	if (c < 0) {
		state_ = State::failed;
		target = static_cast<char>(255);
		return;
	}
	consume();
	target = static_cast<char>(c);
}

// Flushes, then skips white space up to the next byte, which it returns
// without taking; at the end of the input the state becomes failed and it
// returns -1.
int BasicConsole::skip_space()
{
	flush();
	int c;
	while ((c = peek()) >= 0 && is_space(c))
		consume();
	if (c < 0)
		state_ = State::failed;
	return c;
}

void BasicConsole::read_character(char &target)
{
	if (state_ != State::good)
		return;
	const int c = skip_space();
	if (c < 0)
		return;
	consume();
	target = static_cast<char>(c);
}

void BasicConsole::read_integer(std::int32_t &target)
{
	if (state_ != State::good) {
		state_ = State::failed;
		return;
	}
	int c = skip_space();
	if (c < 0)
		return;

	char text[max_number_length];
	std::size_t len = 0;
	auto take = [&] {
		text[len++] = static_cast<char>(c);
		consume();
	};
	bool negative = false;
	if (c == '+' || c == '-') {
		negative = c == '-';
		take();
		c = peek();
	}
	int base = 10;
	int digits = 0;
	if (c == '0') {
		take();
		c = peek();
		if (c == 'x' || c == 'X') {
			take();
			c = peek();
			base = 16;
		} else {
			digits = 1;
			base = 8;
		}
	}
	// At most 15 characters: even in hexadecimal the magnitude stays
	// below 2^52, so it cannot overflow.
	std::int64_t magnitude = 0;
	for (int d; len < max_number_length && (d = digit_value(c, base)) >= 0;) {
		magnitude = magnitude * base + d;
		++digits;
		take();
		if (len < max_number_length)
			c = peek();
	}
	if (len < max_number_length && c < 0)
		state_ = State::ended;

	if (digits == 0) {
		state_ = State::failed;
		unread(text, len);
		target = 0;
		return;
	}
	std::int64_t value = negative ? -magnitude : magnitude;
	if (value > INT32_MAX)
		value = INT32_MAX;
	else if (value < INT32_MIN)
		value = INT32_MIN;
	target = static_cast<std::int32_t>(value);
}

} // namespace console
