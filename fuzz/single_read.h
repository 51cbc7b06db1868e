// One read operation over arbitrary input, read after read until the input
// state is lost and once more, each result held against the reference.
#pragma once

#include <console>

#include <cstdint>
#include <string_view>

#include "harness.h"
#include "reference.h"

namespace fuzz {

template <class Target>
void read_until_lost(const std::uint8_t *data, std::size_t size,
                     void (console::Console::*read)(Target &),
                     void (reference::Reader::*expected_read)(Target &))
{
	const std::string_view input(reinterpret_cast<const char *>(data), size);
	for (std::size_t chunk : chunk_sizes) {
		MemorySource source{input, chunk};
		MemorySink sink;
		console::Console console{{MemorySource::read, &source}, {MemorySink::write, &sink}};
		reference::Reader reference{input};
		// A target keeps its old value unless a read sets it, so both
		// start alike and carry over from read to read.
		Target got = static_cast<Target>('q');
		Target expected = got;
		// Each read in good order takes at least one byte, so this ends.
		// The read after the state is lost must leave the target alone.
		for (bool was_good = true; was_good;) {
			was_good = reference.state == console::State::good;
			(console.*read)(got);
			(reference.*expected_read)(expected);
			expect_number("stored value", expected, got);
			expect_state("input state", reference.state, console.state());
		}
		expect_bytes("input left unread", reference.rest(), console.drain_input());
		expect("reads write nothing", sink.blocks.empty());
	}
}

} // namespace fuzz
