// The programs of the set as the tests find them: the list the build took
// from programs/, where each one is built and its dialogue table.
#pragma once

#include "table.h"

#include <string>
#include <string_view>
#include <vector>

// In the course's order.
std::vector<std::string> built_programs();

// The path of a program of the set in the build tree.
std::string program_path(std::string_view program);

// Its dialogue table; a table that cannot be read throws
// dialogue::TableError.
dialogue::Table program_table(std::string_view program);
