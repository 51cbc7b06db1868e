// The dialogue tables of dialogues/, one named test per case, read when the
// test program starts: quadcalc/quadcalc_dialogue.writes_exact_bytes/square.
#include "dialogue.h"
#include "table.h"

#include <deque>
#include <sstream>

namespace {

class TableCase : public ::testing::Test {
public:
	TableCase(std::string program, const dialogue::Case &c)
	    : program_(std::move(program)), c_(c)
	{}
	void TestBody() override
	{
		check_dialogue(program_, {c_.name.c_str(), c_.input, c_.output, c_.status});
	}

private:
	std::string program_;
	const dialogue::Case &c_;
};

class UnreadTable : public ::testing::Test {
public:
	explicit UnreadTable(std::string error) : error_(std::move(error)) {}
	void TestBody() override { FAIL() << error_; }

private:
	std::string error_;
};

// The cases must outlive the tests that refer to them.
std::deque<dialogue::Table> tables;

void register_table(const std::string &program)
{
	std::string path = std::string(DIALOGUE_DIR) + "/" + program + ".json";
	try {
		tables.push_back(dialogue::read_table(path));
	} catch (const dialogue::TableError &e) {
		std::string error = e.what();
		::testing::RegisterTest(
		    "dialogue_tables", program.c_str(), nullptr, nullptr, __FILE__, __LINE__,
		    [error]() -> ::testing::Test * { return new UnreadTable(error); });
		return;
	}
	std::string suite = program + "/" + program + "_dialogue";
	for (const auto &c : tables.back().cases) {
		std::string name = "writes_exact_bytes/" + c.name;
		::testing::RegisterTest(
		    suite.c_str(), name.c_str(), nullptr, c.name.c_str(), DIALOGUE_DIR, c.line,
		    [program, &c]() -> ::testing::Test * { return new TableCase(program, c); });
	}
}

} // namespace

// ctest runs one case per process: only its table is read, not all seven.
int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	std::string filter = GTEST_FLAG_GET(filter);
	std::size_t slash = filter.find('/');
	bool one = filter.find_first_of(":*?-") == std::string::npos && slash != std::string::npos;
	std::istringstream programs(DIALOGUE_PROGRAMS);
	for (std::string program; programs >> program;)
		if (!one || filter.compare(0, slash + 1, program + "/") == 0)
			register_table(program);
	return RUN_ALL_TESTS();
}
