// Mixed sequences of reads, with writes between them, against the reference
// reader.  The input is a list of operations, then "|", then the bytes the
// console reads:
//   i  read integer          c  read character      r  read raw character
//   d  take all input left   p  write "prompt: "    l  line end
//   n  bare newline          any other byte b: write b % 64 bytes of text
// Besides each read's result and state, it checks when output leaves: all
// of it before the console waits for input and before each read in good
// order, none of it because of a read that starts with the input lost.
#include <console>

#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "reference.h"

using console::State;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const std::string_view whole(reinterpret_cast<const char *>(data), size);
	const std::size_t bar = whole.find('|');
	const std::string_view operations = whole.substr(0, bar);
	const std::string_view input =
	    bar == std::string_view::npos ? std::string_view{} : whole.substr(bar + 1);

	for (std::size_t chunk : fuzz::chunk_sizes) {
		fuzz::MemorySink sink;
		std::string written;
		fuzz::MemorySource source{input, chunk, &sink, &written};
		fuzz::reference::Reader reference{input};
		{
			console::Console console{{fuzz::MemorySource::read, &source},
			                         {fuzz::MemorySink::write, &sink}};
			std::int32_t number = -5, expected_number = -5;
			char character = 'q', expected_character = 'q';
			for (char op : operations) {
				const bool was_good = reference.state == State::good;
				const bool input_waiting = !reference.at_end();
				const std::size_t before = sink.bytes.size();
				bool must_flush = true;
				switch (op) {
				case 'i':
					console.read_integer(number);
					reference.read_integer(expected_number);
					break;
				case 'c':
					console.read_character(character);
					reference.read_character(expected_character);
					break;
				case 'r':
					console.read_raw_character(character);
					reference.read_raw_character(expected_character);
					// A waiting character may be taken without a flush.
					if (input_waiting)
						must_flush = false;
					break;
				case 'd':
					// Taking the rest is no read: it need not flush.
					source.written = nullptr;
					fuzz::expect_bytes("input left unread", reference.rest(),
					                   console.drain_input());
					source.written = &written;
					reference.pos = reference.input.size();
					must_flush = false;
					break;
				case 'p':
					console.write_text("prompt: ");
					written += "prompt: ";
					must_flush = false;
					break;
				case 'l':
					console.line_end();
					written += '\n';
					fuzz::expect_bytes("output after a line end", written,
					                   sink.bytes);
					must_flush = false;
					break;
				case 'n':
					console.bare_newline();
					written += '\n';
					must_flush = false;
					break;
				default: {
					const std::string text(static_cast<unsigned char>(op) % 64u,
					                       op);
					console.write_text(text);
					written += text;
					must_flush = false;
				}
				}
				fuzz::expect_number("stored integer", expected_number, number);
				fuzz::expect_number("stored character", expected_character,
				                    character);
				fuzz::expect_state("input state", reference.state, console.state());
				fuzz::expect("the output so far is a prefix of what was written",
				             written.compare(0, sink.bytes.size(), sink.bytes) ==
				                 0);
				if (must_flush && was_good)
					fuzz::expect_bytes("output written out by a read", written,
					                   sink.bytes);
				if (op == 'i' || op == 'c' || op == 'r')
					if (!was_good)
						fuzz::expect_number(
						    "output after a read with the input lost",
						    static_cast<long long>(before),
						    static_cast<long long>(sink.bytes.size()));
			}
			source.written = nullptr;
			fuzz::expect_bytes("input left unread", reference.rest(),
			                   console.drain_input());
		}
		fuzz::expect_bytes("output at the end", written, sink.bytes);
	}
	return 0;
}
