// The dialogue tables of programs/, one named test per case, read when the
// test program starts: quadcalc/quadcalc_dialogue.writes_exact_bytes/square.
#include "dialogue.h"
#include "programs.h"

namespace {

// One test for one table case; the work is left to check_dialogue, which turns each "\n" of the
// output into the platform's line end.
class TableCase : public ::testing::Test {
public:
	TableCase(std::string program, const dialogue::Case &table_case)
	    : program_(std::move(program)), case_(table_case)
	{}
	void TestBody() override
	{
		check_dialogue(program_,
		               {case_.name.c_str(), case_.input, case_.output, case_.status});
	}

private:
	std::string program_;
	// Held by reference, so the table must stay in place until RUN_ALL_TESTS returns.
	const dialogue::Case &case_;
};

// Takes the place of a table that cannot be read: the error shows as one failed test, and the
// other programs' tables still run.
class UnreadTable : public ::testing::Test {
public:
	explicit UnreadTable(std::string error) : error_(std::move(error)) {}
	void TestBody() override { FAIL() << error_; }

private:
	std::string error_;
};

void register_table(const std::string &program)
{
	const dialogue::Table *table = nullptr;
	try {
		table = &program_table(program);
	} catch (const dialogue::TableError &e) {
		// Copied because the factory below runs long after e is gone.
		std::string error = e.what();
		::testing::RegisterTest(
		    "dialogue_tables", program.c_str(), nullptr, nullptr, __FILE__, __LINE__,
		    [error]() -> ::testing::Test * { return new UnreadTable(error); });
		return;
	}
	std::string suite = program + "/" + program + "_dialogue";
	// Given to GoogleTest with the case's line, so the test's location is its entry in the table.
	std::string file = "programs/" + program + "/dialogues.json";
	for (const auto &table_case : table->cases) {
		std::string name = "writes_exact_bytes/" + table_case.name;
		::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr,
		                        table_case.name.c_str(), file.c_str(), table_case.line,
		                        [program, &table_case]() -> ::testing::Test * {
			                        return new TableCase(program, table_case);
		                        });
	}
}

} // namespace

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	// Must come before RUN_ALL_TESTS, which runs only tests already registered.
	for (const auto &program : built_programs())
		register_table(program);
	return RUN_ALL_TESTS();
}
