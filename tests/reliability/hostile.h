// Tables of hostile input for each program, in its folder as hostile.cpp:
// NUL bytes, bytes from 128 to 255, CR LF line ends, numbers of 10,000
// digits and outputs too long for a table, with the exact output the reading
// rules give.  Each table is a dialogue table of its own, made by code and
// run the same way against the built program.
#pragma once

#include "../dialogue.h"

#include <string>
#include <string_view>
#include <vector>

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

// The programs whose table is linked in, in no particular order.
inline std::vector<std::string> &hostile_tables()
{
	static std::vector<std::string> programs;
	return programs;
}

struct HostileTable {
	explicit HostileTable(const char *program) { hostile_tables().emplace_back(program); }
};

#define HOSTILE_TABLE(program, table)                                                              \
	const HostileTable program##_hostile_table(#program);                                      \
	class program##_hostile : public ::testing::TestWithParam<DialogueCase> {};                \
	TEST_P(program##_hostile, writes_exact_bytes)                                              \
	{                                                                                          \
		check_dialogue(#program, GetParam());                                              \
	}                                                                                          \
	INSTANTIATE_TEST_SUITE_P(program, program##_hostile, ::testing::ValuesIn(table),           \
	                         dialogue_case_name)
