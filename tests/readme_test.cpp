// What README.md says of each program is what the program's own folder
// says of it: every program has a row in the table of "The programs" (its
// group and the control structure it shows, in the course's order), and in
// docs/learning.md the sentence above a program's example run is its
// summary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::filesystem::path root = SOURCE_DIR;

std::string file_text(const std::filesystem::path &path)
{
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), {}};
}

// The section of a document under `heading`, up to the next one.
std::string section(const std::filesystem::path &document, const std::string &heading)
{
	const std::string text = file_text(root / document);
	std::size_t start = text.find("\n## " + heading + "\n");
	if (start == std::string::npos)
		return {};
	std::size_t end = text.find("\n## ", start + 1);
	return text.substr(start, end == std::string::npos ? end : end - start);
}

std::string single_spaced(const std::string &text)
{
	return std::regex_replace(text, std::regex("\\s+"), " ");
}

nlohmann::json about(const std::string &program)
{
	std::filesystem::path path = root / "programs" / program / "about.json";
	if (!std::filesystem::exists(path))
		return nullptr;
	return nlohmann::json::parse(file_text(path));
}

TEST(readme, table_of_programs_matches_their_folders)
{
	const std::string programs = section("README.md", "The programs");
	const std::regex row("\\n\\| `([a-z0-9_]+)` +\\| ([^|]*[^ |]) +\\| ([^|]*[^ |]) +\\|");
	std::vector<long long> orders;
	std::vector<std::string> listed;
	for (std::sregex_iterator it(programs.begin(), programs.end(), row), end; it != end; ++it) {
		const std::string name = (*it)[1];
		listed.push_back(name);
		const nlohmann::json described = about(name);
		ASSERT_FALSE(described.is_null())
		    << "the README lists " << name << ", which has no programs/" << name << "/";
		EXPECT_EQ((*it)[2], described["group"].get<std::string>()) << name;
		EXPECT_EQ((*it)[3], described["structure"].get<std::string>()) << name;
		orders.push_back(described["order"].get<long long>());
	}
	EXPECT_FALSE(orders.empty()) << "no table of programs in \"The programs\"";
	EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()))
	    << "the table is not in the order the folders give";
	for (const auto &folder : std::filesystem::directory_iterator(root / "programs")) {
		const std::string name = folder.path().filename().string();
		if (!std::filesystem::exists(folder.path() / "main.cpp"))
			continue;
		EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
		    << "programs/" << name << "/ has no row in README.md's table of programs";
	}
}

TEST(readme, each_program_is_described_as_its_folder_says)
{
	// "`quadcalc` — a square for "s", a rectangle for any other letter:"
	const std::string programs = section("docs/learning.md", "What each program does");
	const std::regex sentence("\\n`([a-z0-9_]+)` — ([^:]*(?::[^\\n][^:]*)*):\\n");
	int found = 0;
	for (std::sregex_iterator it(programs.begin(), programs.end(), sentence), end; it != end;
	     ++it, ++found) {
		const std::string name = (*it)[1];
		const nlohmann::json described = about(name);
		ASSERT_FALSE(described.is_null()) << "docs/learning.md describes " << name
		                                  << ", which has no programs/" << name << "/";
		EXPECT_EQ(single_spaced((*it)[2]) + ".", described["summary"].get<std::string>())
		    << name;
	}
	EXPECT_GT(found, 0) << "no program described in docs/learning.md";
}

} // namespace
