// Every program of the set has a table of hostile input in its folder.
#include "../programs.h"
#include "hostile.h"

#include <algorithm>

TEST(hostile_input, covers_every_program)
{
	const auto &tables = hostile_tables();
	for (const auto &program : built_programs())
		EXPECT_NE(std::find(tables.begin(), tables.end(), program), tables.end())
		    << "no hostile table for " << program << " (programs/" << program
		    << "/hostile.cpp)";
}
