// What every fuzz target shares: an in-memory byte source and sink for a
// console::Console, and checks that turn a wrong result into a crash that
// libFuzzer reports with the input that caused it.
#pragma once

#include <console>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Bytes as a C string literal would spell them, so a report shows NULs,
// CRs and bytes 128 to 255 plainly.
inline std::string quoted(std::string_view bytes)
{
	std::string q = "\"";
	for (char byte : bytes) {
		const auto c = static_cast<unsigned char>(byte);
		if (c == '"' || c == '\\') {
			q += '\\';
			q += byte;
		} else if (c >= 0x20 && c < 0x7f) {
			q += byte;
		} else {
			char hex[5];
			std::snprintf(hex, sizeof hex, "\\x%02x", c);
			q += hex;
		}
	}
	return q + "\"";
}

[[noreturn]] inline void fail(const char *what, const std::string &expected, const std::string &got)
{
	std::fprintf(stderr, "\n%s differs\n  expected: %s\n  got:      %s\n", what,
	             expected.c_str(), got.c_str());
	std::abort();
}

inline void expect_bytes(const char *what, std::string_view expected, std::string_view got)
{
	if (expected != got)
		fail(what, quoted(expected), quoted(got));
}

inline void expect_number(const char *what, long long expected, long long got)
{
	if (expected != got)
		fail(what, std::to_string(expected), std::to_string(got));
}

inline void expect(const char *what, bool holds)
{
	if (!holds) {
		std::fprintf(stderr, "\ndoes not hold: %s\n", what);
		std::abort();
	}
}

inline const char *state_name(console::State s)
{
	switch (s) {
	case console::State::good:
		return "good";
	case console::State::ended:
		return "ended";
	case console::State::failed:
		return "failed";
	}
	return "not a state";
}

inline void expect_state(const char *what, console::State expected, console::State got)
{
	if (expected != got)
		fail(what, state_name(expected), state_name(got));
}

// Everything the console hands over, one block per write call.  Once
// `fail_with` is set every write fails with it; a console must then stop
// writing, so calls made after the first failure are counted.
struct MemorySink {
	std::vector<std::string> blocks;
	std::string bytes;
	int fail_with = 0;
	int failed_calls = 0;

	static int write(void *context, const char *data, std::size_t size)
	{
		auto *self = static_cast<MemorySink *>(context);
		if (self->fail_with != 0) {
			++self->failed_calls;
			return self->fail_with;
		}
		self->blocks.emplace_back(data, size);
		self->bytes.append(data, size);
		return 0;
	}
};

// Hands out `bytes` at most `chunk` at a time.  The console must never ask
// again once told the input has ended (a terminal would wait for another
// end), and must have written out everything it was given before it waits
// for input: when `written` is set, each read checks that the sink already
// holds it all.
struct MemorySource {
	std::string_view bytes;
	std::size_t chunk = SIZE_MAX;
	const MemorySink *sink = nullptr;
	const std::string *written = nullptr;
	bool ended = false;

	static std::size_t read(void *context, char *data, std::size_t capacity)
	{
		auto *self = static_cast<MemorySource *>(context);
		expect("the source is not asked again after its end", !self->ended);
		expect("the source is asked for at least one byte", capacity > 0);
		if (self->written != nullptr)
			expect_bytes("output written out before waiting for input", *self->written,
			             self->sink->bytes);
		std::size_t n = self->bytes.size();
		if (n > capacity)
			n = capacity;
		if (n > self->chunk)
			n = self->chunk;
		if (n == 0) {
			self->ended = true;
			return 0;
		}
		std::memcpy(data, self->bytes.data(), n);
		self->bytes.remove_prefix(n);
		return n;
	}
};

// Each input is read whole, a byte at a time and five at a time, so reads
// also meet a refill in the middle of what they take.
inline constexpr std::size_t chunk_sizes[] = {SIZE_MAX, 1, 5};

} // namespace fuzz
