// Tables of hostile input for each program: NUL bytes, bytes from 128 to
// 255, CR LF line ends and numbers of 10,000 digits, with the exact output
// the reading rules give.  Each table is a dialogue table of its own, run
// the same way against the built program.
#pragma once

#include "../dialogue.h"

#include <string>
#include <string_view>

// Input with a number text far past the 15 characters a read takes:
// `before`, then `lead` followed by `fill` up to 10,000 characters, then
// `after`.
inline std::string with_long_number(std::string_view before, std::string_view lead, char fill,
                                    std::string_view after = {})
{
	std::string text(before);
	text += lead;
	text.resize(before.size() + 10000, fill);
	text += after;
	return text;
}

#define HOSTILE_TABLE(program, table)                                                              \
	class program##_hostile : public ::testing::TestWithParam<DialogueCase> {};                \
	TEST_P(program##_hostile, writes_exact_bytes)                                              \
	{                                                                                          \
		check_dialogue(#program, GetParam());                                              \
	}                                                                                          \
	INSTANTIATE_TEST_SUITE_P(program, program##_hostile, ::testing::ValuesIn(table),           \
	                         dialogue_case_name)
