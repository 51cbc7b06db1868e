/*
 * Splits the build's list of names into programs, maps each name to its executable and dialogue
 * table, and turns chosen table cases into test parameters. Tables are kept in one cache that
 * lasts for the whole run.
 */
#include "programs.h"

#include <map>

std::vector<std::string> built_programs()
{
	std::vector<std::string> programs;
	std::string_view list = BUILT_PROGRAMS;
	while (!list.empty()) {
		auto end = list.find(' ');
		programs.emplace_back(list.substr(0, end));
		// Skips the name and its space: "a b" gives "a", then "b", whose missing space empties the
		// list.
		list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
	}
	return programs;
}

std::string program_path(std::string_view program)
{
	return std::string(PROGRAM_DIR) + "/" + std::string(program) + PROGRAM_SUFFIX;
}

const dialogue::Table &program_table(std::string_view program)
{
	// Each test program lists its cases from every table when it starts,
	// once for each suite that takes them.
	static std::map<std::string, dialogue::Table, std::less<>> tables;
	auto found = tables.find(program);
	if (found == tables.end())
		found = tables
		            .emplace(program, dialogue::read_table(std::string(DIALOGUE_DIR) + "/" +
		                                                   std::string(program) + ".json"))
		            .first;
	return found->second;
}

void PrintTo(const ProgramCase &c, std::ostream *os)
{
	*os << c.program << ' ' << c.table_case.name;
}

std::string program_case_name(const ::testing::TestParamInfo<ProgramCase> &info)
{
	// GoogleTest requires these names to be unique within a suite.
	return info.param.program + "_" + info.param.table_case.name;
}

std::vector<ProgramCase> program_cases(const std::function<bool(const dialogue::Case &)> &pick)
{
	std::vector<ProgramCase> picked;
	for (const auto &program : built_programs()) {
		try {
			for (const auto &table_case : program_table(program).cases)
				if (pick(table_case))
					picked.push_back({program, table_case});
		} catch (const dialogue::TableError &) {
		}
	}
	return picked;
}
