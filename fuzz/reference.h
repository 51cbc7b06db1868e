// The console rules done the slow, plain way, to hold the real console
// against.  Reading works on the whole input at once with a position, so a
// put-back is just not moving; numbers are converted by strtoll; the floating
// form comes from the double's exact decimal digits by string arithmetic.
#pragma once

#include <console>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness.h"

namespace fuzz::reference {

inline bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool is_digit(char c, int base)
{
	if (base == 8)
		return c >= '0' && c <= '7';
	if (base == 10)
		return c >= '0' && c <= '9';
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct Reader {
	std::string_view input;
	std::size_t pos = 0;
	console::State state = console::State::good;

	bool at_end() const { return pos == input.size(); }
	std::string_view rest() const { return input.substr(pos); }

	void skip_space()
	{
		while (!at_end() && is_space(input[pos]))
			++pos;
	}

	void read_raw_character(char &target)
	{
		if (state != console::State::good)
			return;
		if (at_end()) {
			state = console::State::failed;
			target = '\xff';
			return;
		}
		target = input[pos++];
	}

	void read_character(char &target)
	{
		if (state != console::State::good)
			return;
		skip_space();
		if (at_end()) {
			state = console::State::failed;
			return;
		}
		target = input[pos++];
	}

	void read_integer(std::int32_t &target)
	{
		if (state != console::State::good) {
			state = console::State::failed;
			return;
		}
		skip_space();
		if (at_end()) {
			state = console::State::failed;
			return;
		}

		// The number text is input[pos, end): a sign, the base's prefix,
		// then digits of the base, 15 characters at most in all.
		const std::size_t limit = std::min(input.size(), pos + 15);
		std::size_t p = pos;
		if (input[p] == '+' || input[p] == '-')
			++p;
		int base = 10;
		std::size_t first_digit = p;
		if (p < input.size() && input[p] == '0') {
			if (p + 1 < input.size() && (input[p + 1] == 'x' || input[p + 1] == 'X')) {
				base = 16;
				first_digit = p + 2;
			} else {
				base = 8;
			}
		}
		std::size_t end = first_digit;
		while (end < limit && is_digit(input[end], base))
			++end;
		// Collection looks at the character after the text unless it
		// stopped at 15; if there is none the input has ended.
		const bool ended = end == input.size() && end - pos < 15;

		if (end <= first_digit) {
			state = console::State::failed;
			target = 0;
			return;
		}
		const std::string text(input.substr(pos, end - pos));
		char *text_end = nullptr;
		errno = 0;
		long long value = std::strtoll(text.c_str(), &text_end, 0);
		expect_number("strtoll's errno on a number text", 0, errno);
		expect_bytes("what strtoll took of the number text", text,
		             std::string_view(text.c_str(),
		                              static_cast<std::size_t>(text_end - text.c_str())));
		if (value > INT32_MAX)
			value = INT32_MAX;
		if (value < INT32_MIN)
			value = INT32_MIN;
		target = static_cast<std::int32_t>(value);
		pos = end;
		if (ended)
			state = console::State::ended;
	}
};

inline std::string integer_text(std::int32_t value)
{
	char text[16];
	std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
	return text;
}

// Keeps the first n digits, rounding half up on the first dropped digit
// alone; a carry out of the first digit makes "1000..." one decade up.
inline void round_half_up(std::string &digits, int &exponent, std::size_t n)
{
	const bool up = digits[n] >= '5';
	digits.resize(n);
	if (!up)
		return;
	for (std::size_t i = n; i-- > 0;) {
		if (digits[i] != '9') {
			++digits[i];
			return;
		}
		digits[i] = '0';
	}
	digits[0] = '1';
	++exponent;
}

inline std::string floating_text(double value)
{
	if (std::isnan(value))
		return "nan";
	if (std::isinf(value))
		return value < 0 ? "-inf" : "inf";
	if (value == 0)
		return "0";

	// A double's exact expansion has at most 767 significant digits, and
	// glibc prints as many as asked for exactly.
	constexpr int precision = 800;
	char exact[precision + 16];
	const int length = std::snprintf(exact, sizeof exact, "%.*e", precision, std::fabs(value));
	expect("the exact digits fit", length > 0 && length < static_cast<int>(sizeof exact));
	expect("the exact digits are in the form d.ddd...e",
	       exact[1] == '.' && exact[precision + 2] == 'e');
	std::string digits = exact[0] + std::string(exact + 2, precision);
	expect("the exact digits end in zeros",
	       digits.find_first_not_of('0', 780) == std::string::npos);
	int exponent = std::atoi(exact + precision + 3);

	round_half_up(digits, exponent, 17);
	round_half_up(digits, exponent, 6);
	while (digits.size() > 1 && digits.back() == '0')
		digits.pop_back();

	std::string text = value < 0 ? "-" : "";
	if (exponent < -4 || exponent >= 6) {
		text += digits[0];
		if (digits.size() > 1)
			text += "." + digits.substr(1);
		char tail[8];
		std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+',
		              std::abs(exponent));
		text += tail;
	} else if (exponent < 0) {
		text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
	} else {
		const auto whole = static_cast<std::size_t>(exponent + 1);
		if (digits.size() < whole)
			digits.append(whole - digits.size(), '0');
		text += digits.substr(0, whole);
		if (digits.size() > whole)
			text += "." + digits.substr(whole);
	}
	return text;
}

} // namespace fuzz::reference
