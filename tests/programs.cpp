#include "programs.h"

std::vector<std::string> built_programs()
{
	std::vector<std::string> programs;
	std::string_view list = BUILT_PROGRAMS;
	while (!list.empty()) {
		auto end = list.find(' ');
		programs.emplace_back(list.substr(0, end));
		list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
	}
	return programs;
}

std::string program_path(std::string_view program)
{
	return std::string(PROGRAM_DIR) + "/" + std::string(program) + PROGRAM_SUFFIX;
}

dialogue::Table program_table(std::string_view program)
{
	return dialogue::read_table(std::string(DIALOGUE_DIR) + "/" + std::string(program) +
	                            ".json");
}
