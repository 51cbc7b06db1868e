// A dialogue case: the bytes typed on standard input and the exact bytes the
// program must write on standard output, with its exit status.  Each case
// runs the real built program as a process.  The tables of programs/ come
// in through dialogue_tables.cpp; the tables here in C++ are those whose
// inputs are made by code or hold for one platform only.
//
// The cases are written with "\n" for a newline.  Where text streams end
// lines with CR LF, the expected output has CR LF for each "\n", and the
// input is passed as it stands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

struct DialogueCase {
	const char *name; // names the edge the case probes; a C identifier
	std::string_view input;
	std::string_view output;
	int status = 0;
};

inline void PrintTo(const DialogueCase &c, std::ostream *os)
{
	*os << c.name;
}

void check_dialogue(std::string_view program, const DialogueCase &c);

// For cases of one platform only: c.output is compared as it stands.
void check_exact_dialogue(std::string_view program, const DialogueCase &c);

std::string dialogue_case_name(const ::testing::TestParamInfo<DialogueCase> &info);
