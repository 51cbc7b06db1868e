// The writes, against a model of the output buffer fed by the reference
// formatting.  The input is a list of operations, each a byte b chosen by
// b % 10 and followed by its operands (missing bytes read as 0):
//   0  write floating value, 8 bytes: the double's bits
//   1  write floating value, 4 bytes: an Integer converted to double
//   2  write floating value, 4 + 1 bytes: an Integer times a constant
//   3  write integer, 4 bytes
//   4  set field width, 2 bytes: the width modulo 1100
//   5  write character, 1 byte
//   6  write text, 1 byte n, then n bytes
//   7  line end             8  bare newline
//   9  the sink fails from here on, 1 byte: which errno value
// After every operation each block that has reached the sink is compared
// byte for byte with the model's, so the 512-byte buffer rule is checked
// too: a block leaves when the buffer is full, at a line end and at the end.
#include <console>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "reference.h"

namespace {

struct Operands {
	const std::uint8_t *data;
	std::size_t size;

	std::uint8_t byte()
	{
		if (size == 0)
			return 0;
		--size;
		return *data++;
	}
	template <class T> T take()
	{
		unsigned char bytes[sizeof(T)];
		for (auto &b : bytes)
			b = byte();
		T value;
		std::memcpy(&value, bytes, sizeof value);
		return value;
	}
};

// What the sink should have been given, built a byte at a time.
struct Model {
	std::vector<std::string> blocks;
	std::string pending;
	std::size_t width = 0;
	int sink_error = 0; // what the sink fails with, 0 while it works
	bool failed = false;
	int error = 0; // what the first failed write failed with

	void flush()
	{
		if (!failed && !pending.empty()) {
			if (sink_error != 0) {
				failed = true;
				error = sink_error;
			} else {
				blocks.push_back(pending);
			}
		}
		pending.clear();
	}
	void put(char c)
	{
		if (failed)
			return;
		pending += c;
		if (pending.size() == console::Console::buffer_size)
			flush();
	}
	void item(std::string_view text)
	{
		for (std::size_t n = text.size(); n < width; ++n)
			put(' ');
		width = 0;
		for (char c : text)
			put(c);
	}
};

int reports = 0;
int reported_error = 0;

void on_write_error(int error)
{
	++reports;
	reported_error = error;
}

const double constants[] = {3.14, 6.28, 0.5, 0.1, 2.5e-5, 1e6};

void expect_same(const Model &model, const fuzz::MemorySink &sink)
{
	fuzz::expect_number("blocks written", static_cast<long long>(model.blocks.size()),
	                    static_cast<long long>(sink.blocks.size()));
	for (std::size_t i = 0; i < model.blocks.size(); ++i)
		fuzz::expect_bytes("block written", model.blocks[i], sink.blocks[i]);
	fuzz::expect_number("failed writes", model.failed ? 1 : 0, sink.failed_calls);
	fuzz::expect_number("errors reported", model.failed ? 1 : 0, reports);
	if (model.failed)
		fuzz::expect_number("error reported", model.error, reported_error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	Operands in{data, size};
	fuzz::MemorySource source{};
	fuzz::MemorySink sink;
	Model model;
	reports = 0;
	reported_error = 0;
	{
		console::Console console{{fuzz::MemorySource::read, &source},
		                         {fuzz::MemorySink::write, &sink},
		                         on_write_error};
		while (in.size > 0) {
			switch (in.byte() % 10) {
			case 0: {
				const double value = in.take<double>();
				console.write_floating(value);
				model.item(fuzz::reference::floating_text(value));
				break;
			}
			case 1: {
				const double value = in.take<std::int32_t>();
				console.write_floating(value);
				model.item(fuzz::reference::floating_text(value));
				break;
			}
			case 2: {
				const double factor = in.take<std::int32_t>();
				const double value =
				    factor * constants[in.byte() % std::size(constants)];
				console.write_floating(value);
				model.item(fuzz::reference::floating_text(value));
				break;
			}
			case 3: {
				const auto value = in.take<std::int32_t>();
				console.write_integer(value);
				model.item(fuzz::reference::integer_text(value));
				break;
			}
			case 4: {
				const auto width =
				    static_cast<std::int32_t>(in.take<std::uint16_t>() % 1100);
				console.set_field_width(width);
				model.width = static_cast<std::size_t>(width);
				break;
			}
			case 5: {
				const char c = static_cast<char>(in.byte());
				console.write_character(c);
				model.item(std::string_view(&c, 1));
				break;
			}
			case 6: {
				std::string text(in.byte(), '\0');
				for (char &c : text)
					c = static_cast<char>(in.byte());
				console.write_text(text);
				model.item(text);
				break;
			}
			case 7:
				console.line_end();
				model.item("\n");
				model.flush();
				break;
			case 8:
				console.bare_newline();
				model.item("\n");
				break;
			case 9:
				sink.fail_with = 1 + in.byte() % 133;
				model.sink_error = sink.fail_with;
				break;
			}
			expect_same(model, sink);
			fuzz::expect("output_failed() agrees",
			             model.failed == console.output_failed());
		}
	}
	model.flush();
	expect_same(model, sink);
	return 0;
}
