// Read integer over arbitrary input, against the reference reader.
#include "single_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	fuzz::read_until_lost<std::int32_t>(data, size, &console::Console::read_integer,
	                                    &fuzz::reference::Reader::read_integer);
	return 0;
}
