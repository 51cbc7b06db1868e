// The reading of a dialogue table: what each JSON string means in bytes, and
// for each kind of mistake, the line it is on and what is wrong.
#include "table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class Row> std::string named(const ::testing::TestParamInfo<Row> &info)
{
	return info.param.name;
}

using dialogue::parse_table;
using dialogue::TableError;

TEST(table_reading, maps_each_character_to_one_byte_and_joins_lists)
{
	dialogue::Table table = parse_table(R"({
  "program": "quadcalc",
  "cases": [
    {"name": "a", "input": "\u0000\u00ff\r", "output": ["x\n", "", "\u0080y"]},
    {"name": "b", "why": "w", "input": [], "output": "é", "status": 255, "example": true,
     "turns": [0, 1, 1]}
  ]
})",
	                                    "t.json");
	ASSERT_EQ(table.cases.size(), 2u);
	const dialogue::Case &a = table.cases[0], &b = table.cases[1];
	EXPECT_EQ(table.program, "quadcalc");
	EXPECT_EQ(a.input, std::string("\0\xff\r", 3));
	EXPECT_EQ(a.output, "x\n\x80y");
	EXPECT_EQ(a.status, 0);
	EXPECT_FALSE(a.example);
	EXPECT_EQ(a.line, 4);
	// "é" typed as itself is U+00E9, byte 233, whatever the file's UTF-8.
	EXPECT_EQ(b.output, "\xe9");
	EXPECT_EQ(b.input, "");
	EXPECT_EQ(b.status, 255);
	EXPECT_TRUE(b.example);
	EXPECT_EQ(b.why, "w");
	EXPECT_TRUE(a.turns.empty());
	EXPECT_EQ(b.turns, (std::vector<std::size_t>{0, 1, 1}));
}

struct Fault {
	const char *name;
	const char *text;
	const char *error;
};

void PrintTo(const Fault &f, std::ostream *os)
{
	*os << f.name;
}

#define TABLE(cases) "{\n\"program\": \"p\",\n\"cases\": [\n" cases "\n]\n}\n"
#define OK_CASE R"({"name": "ok", "input": "", "output": ""})"

const Fault faults[] = {
    {"not_json", "{\n\"program\": \"p\"\n\"cases\": []}",
     "t.json:3: syntax error while parsing object - unexpected string literal; expected '}'"},
    {"empty_file", "",
     "t.json:1: syntax error while parsing value - unexpected end of input; "
     "expected '[', '{', or a literal"},
    {"not_utf8", "{\"program\": \"\xff\"}",
     "t.json:1: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last "
     "read: '\"\\xff'"},
    {"not_an_object", "[\n]", "t.json:1: a table is an object with \"program\" and \"cases\""},
    {"unknown_top_field", "{\"program\": \"p\",\n\"case\": []}",
     "t.json:2: unknown field \"case\" (a table has \"program\" and \"cases\")"},
    {"program_missing", "{\n\"cases\": []}",
     "t.json:1: \"program\" must be a string naming the program"},
    {"program_not_a_string", "{\n\"program\": 7, \"cases\": []}",
     "t.json:2: \"program\" must be a string naming the program"},
    {"cases_missing", "{\"program\": \"p\"\n}", "t.json:1: \"cases\" must be a list of cases"},
    {"cases_not_a_list", "{\"program\": \"p\",\n\"cases\": {}}",
     "t.json:2: \"cases\" must be a list of cases"},
    {"no_cases", "{\"program\": \"p\",\n\"cases\": []}", "t.json:2: the table has no cases"},
    {"case_not_an_object", TABLE(OK_CASE ",\n\"x\""),
     "t.json:5: a case is an object with \"name\", \"input\" and \"output\""},
    {"unknown_case_field",
     TABLE(OK_CASE ",\n{\"name\": \"a\", \"input\": \"\",\n\"ouptut\": \"\"}"),
     "t.json:6: unknown field \"ouptut\" (a case has name, why, input, output, status, example, "
     "turns)"},
    {"name_missing", TABLE(OK_CASE ",\n{\"input\": \"\", \"output\": \"\"}"),
     "t.json:5: the case has no \"name\""},
    {"input_missing", TABLE("{\"name\": \"a\", \"output\": \"\"}"),
     "t.json:4: the case has no \"input\""},
    {"output_missing", TABLE("{\"name\": \"a\", \"input\": \"\"}"),
     "t.json:4: the case has no \"output\""},
    {"name_not_a_string", TABLE("{\"input\": \"\", \"output\": \"\",\n\"name\": 3}"),
     "t.json:5: \"name\" must be a string"},
    {"name_not_an_identifier", TABLE("{\"input\": \"\", \"output\": \"\",\n\"name\": \"2 sides\"}"),
     "t.json:5: the name \"2 sides\" is not made of letters, digits and _ with no digit first"},
    {"name_empty", TABLE("{\"input\": \"\", \"output\": \"\", \"name\": \"\"}"),
     "t.json:4: the name \"\" is not made of letters, digits and _ with no digit first"},
    {"duplicate_name", TABLE(OK_CASE ",\n{\"input\": \"\", \"output\": \"\",\n\"name\": \"ok\"}"),
     "t.json:6: the name \"ok\" is taken by the case on line 4"},
    {"input_a_number", TABLE("{\"name\": \"a\", \"output\": \"\",\n\"input\": 5}"),
     "t.json:5: \"input\" must be a string or a list of strings"},
    {"output_list_of_numbers",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\n\"a\",\n1]}"),
     "t.json:6: \"output\" must be a string or a list of strings"},
    // The character is found on the line of its own string in the list.
    {"character_above_255",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\n\"a\",\n"
           "\"\\u20ac\"]}"),
     "t.json:6: \"output\" holds the character U+20AC, which is not one byte: write bytes 128 to "
     "255 as \\u0080 to \\u00ff"},
    {"character_beyond_the_plane",
     TABLE("{\"name\": \"a\", \"output\": \"\",\n"
           "\"input\": \"\\ud83d\\ude00\"}"),
     "t.json:5: \"input\" holds the character U+1F600, which is not one byte: write bytes 128 to "
     "255 as \\u0080 to \\u00ff"},
    {"status_too_large",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"status\": 256}"),
     "t.json:5: \"status\" must be a whole number from 0 to 255"},
    {"status_negative",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"status\": -1}"),
     "t.json:5: \"status\" must be a whole number from 0 to 255"},
    {"status_fraction",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"status\": 1.5}"),
     "t.json:5: \"status\" must be a whole number from 0 to 255"},
    {"status_a_string",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"status\": \"0\"}"),
     "t.json:5: \"status\" must be a whole number from 0 to 255"},
    {"example_not_a_boolean",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"example\": \"yes\"}"),
     "t.json:5: \"example\" must be true or false"},
    // A turn past the output, or before the one ahead of it, cannot be.
    {"turn_past_the_output",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"ab\",\n"
           "\"turns\": [1, 3]}"),
     "t.json:5: \"turns\" must be a list of output lengths, each at least the one before it "
     "and at most the output's 2 bytes"},
    {"turns_going_back",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"ab\",\n"
           "\"turns\": [2, 1]}"),
     "t.json:5: \"turns\" must be a list of output lengths, each at least the one before it "
     "and at most the output's 2 bytes"},
    {"turns_not_a_list",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"turns\": 0}"),
     "t.json:5: \"turns\" must be a list of output lengths, each at least the one before it "
     "and at most the output's 0 bytes"},
    {"why_not_a_string",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"why\": [\"because\"]}"),
     "t.json:5: \"why\" must be a string"},
};

class table_fault : public ::testing::TestWithParam<Fault> {};

TEST_P(table_fault, names_the_line_and_what_is_wrong)
{
	try {
		parse_table(GetParam().text, "t.json");
		FAIL() << "read without an error";
	} catch (const TableError &e) {
		EXPECT_STREQ(e.what(), GetParam().error);
	}
}

INSTANTIATE_TEST_SUITE_P(json, table_fault, ::testing::ValuesIn(faults), named<Fault>);

TEST(table_reading, names_a_file_that_cannot_be_read)
{
	EXPECT_THROW(dialogue::read_table("no-such-dir/t.json"), TableError);
}

} // namespace
