// Read character over arbitrary input, against the reference reader.
#include "single_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	fuzz::read_until_lost<char>(data, size, &console::Console::read_character,
	                            &fuzz::reference::Reader::read_character);
	return 0;
}
