// Every program of the set has a table of hostile input in hostile/.
#include "child.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(hostile_input, covers_every_program)
{
	std::string_view tables = " " HOSTILE_TABLES " ";
	for (const auto &program : built_programs())
		EXPECT_NE(tables.find(" " + program + " "), tables.npos)
		    << "no table in hostile/ for " << program;
}
