// The programs of the set as the tests find them: the list the build took
// from programs/, where each one is built and its dialogue table.
#pragma once

#include "table.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// In the course's order.
std::vector<std::string> built_programs();

// The path of a program of the set in the build tree.
std::string program_path(std::string_view program);

// Its dialogue table, read once however often it is asked for; a table
// that cannot be read throws dialogue::TableError.
const dialogue::Table &program_table(std::string_view program);

// A case of a program's table, as a test's parameter.
struct ProgramCase {
	std::string program;
	dialogue::Case table_case;
};

void PrintTo(const ProgramCase &c, std::ostream *os);

// "quadcalc_square".
std::string program_case_name(const ::testing::TestParamInfo<ProgramCase> &info);

// The cases `pick` takes from every built program's table.  A table that
// cannot be read gives none: the dialogue tests report it.
std::vector<ProgramCase> program_cases(const std::function<bool(const dialogue::Case &)> &pick);
