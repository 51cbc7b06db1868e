// The reading of a dialogue table: what each string means in bytes, that
// the checker's own escapes read back as the bytes they show, and for each
// kind of mistake, the line it is on and what is wrong.
#include "difference.h"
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

TEST(table_reading, takes_each_character_as_its_utf8_and_joins_lists)
{
	dialogue::Table table = parse_table(R"({
  "program": "quadcalc",
  "cases": [
    {"name": "a", "input": "\u0000\xff\r", "output": ["x\n", "", "\x80y"]},
    {"name": "b", "why": "Café", "input": [], "output": "é\u00e9\xe9", "status": 255,
     "example": true, "points": 2.5, "turns": [0, 1, 1]}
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
	EXPECT_EQ(a.points, 1);
	EXPECT_EQ(a.line, 4);
	EXPECT_FALSE(a.has_turns);
	EXPECT_TRUE(a.turns.empty());
	// "é" typed as itself and \u00e9 are the character, its two bytes of
	// UTF-8 as a program prints it; \xe9 is the one byte.
	EXPECT_EQ(b.output, "\xc3\xa9\xc3\xa9\xe9");
	EXPECT_EQ(b.input, "");
	EXPECT_EQ(b.status, 255);
	EXPECT_TRUE(b.example);
	EXPECT_EQ(b.points, 2.5);
	EXPECT_EQ(b.why, "Caf\xc3\xa9");
	EXPECT_TRUE(b.has_turns);
	EXPECT_EQ(b.turns, (std::vector<std::size_t>{0, 1, 1}));
}

// What a report shows between quotes, pasted into a table, is the bytes
// the program wrote: every byte there is, and a character beyond the BMP.
TEST(table_reading, reads_the_reports_escapes_back_as_their_bytes)
{
	std::string all;
	for (int byte = 0; byte < 256; ++byte)
		all += static_cast<char>(byte);
	all += "\xf0\x9f\x98\x80";
	std::string text =
	    "{\"program\": \"p\", \"cases\": [{\"name\": \"every_byte\", \"input\": \"" +
	    check::escape(all) + "\", \"output\": \"\\ud83d\\ude00\"}]}";
	dialogue::Table table = parse_table(text, "t.json");
	EXPECT_EQ(table.cases[0].input, all);
	EXPECT_EQ(table.cases[0].output, "\xf0\x9f\x98\x80");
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
     "t.json:3: expected ',' or '}' after a member, found '\"'"},
    {"empty_file", "", "t.json:1: expected a value, found the end of the file"},
    {"text_after_the_table", "{}\n{}",
     "t.json:2: expected the end of the file after the table, found '{'"},
    {"string_not_ended", "{\"program\": \"p\n\"}",
     "t.json:1: a line ends inside a string: write a newline as \\n, or close the string with "
     "'\"'"},
    // Bytes the file holds must be UTF-8; other bytes are written \xHH.
    {"not_utf8", "{\"program\": \"\xff\"}",
     "t.json:1: the byte \\xff is not UTF-8: save the file as UTF-8, and write a byte that is no "
     "character's as \\xff"},
    {"overlong_utf8", "{\"program\": \"\xc0\xaf\"}",
     "t.json:1: the byte \\xc0 is not UTF-8: save the file as UTF-8, and write a byte that is no "
     "character's as \\xc0"},
    {"byte_order_mark", "\xef\xbb\xbf{}",
     "t.json:1: the file begins with a byte order mark; save it as UTF-8 without one"},
    {"control_byte_as_it_is", "{\"program\": \"\t\"}",
     "t.json:1: the control byte \\x09 stands in a string as it is: write it as \\x09"},
    {"unknown_escape", "{\n\"program\": \"\\q\"}",
     "t.json:2: \\q is no escape: a string has \\\" \\\\ \\/ \\b \\f \\n \\r \\t, \\uXXXX and "
     "\\xHH, and \\\\ for a backslash"},
    {"short_byte_escape", "{\"program\": \"\\x4\"}",
     "t.json:1: \\x is followed by two hexadecimal digits, as in \\x0d"},
    {"lone_surrogate", "{\"program\": \"\\udc00\"}",
     "t.json:1: the surrogate \\udc00 stands alone: it is no character"},
    {"half_a_surrogate_pair", "{\"program\": \"\\ud83dx\"}",
     "t.json:1: the surrogate \\ud83d is not followed by the \\udc00 to \\udfff that completes "
     "its character"},
    {"nested_too_deep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
     "t.json:1: lists and objects nested more than 32 deep"},
    // JSON leaves a member given twice to each reader; here it is an error.
    {"key_given_twice",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"x\",\n\"output\": \"y\"}"),
     "t.json:5: \"output\" is given twice in one object (first on line 4)"},
    {"not_an_object", "[\n]", "t.json:1: a table is an object with \"program\" and \"cases\""},
    {"unknown_top_field", "{\"program\": \"p\",\n\"case\": []}",
     "t.json:2: unknown field \"case\" (a table has \"program\" and \"cases\")"},
    {"program_missing", "{\n\"cases\": []}",
     "t.json:1: \"program\" must be a string naming the program"},
    {"program_not_a_string", "{\n\"program\": 7, \"cases\": []}",
     "t.json:2: \"program\" must be a string naming the program"},
    {"program_a_path", "{\n\"program\": \"../p\", \"cases\": []}",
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
     "points, turns)"},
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
    // The mistake is found on the line of its own string in the list.
    {"output_list_of_numbers",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\n\"a\",\n1]}"),
     "t.json:6: \"output\" must be a string or a list of strings"},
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
    {"points_negative",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"points\": -1}"),
     "t.json:5: \"points\" must be a number from 0 to 1000000"},
    {"points_a_string",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"points\": \"2\"}"),
     "t.json:5: \"points\" must be a number from 0 to 1000000"},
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
    // One line typed and Ctrl-D at most eight times after it.
    {"more_turns_than_can_be_typed",
     TABLE("{\"name\": \"a\", \"input\": \"1\\n\", \"output\": \"\",\n"
           "\"turns\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}"),
     "t.json:5: \"turns\" has 10 turns; the input's lines and the Ctrl-D typed after them make at "
     "most 9"},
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

// Recorded turns go where a case has them, or after its last member laid
// out as the others are; nothing else of the file changes.
TEST(table_turns, are_written_into_the_text_as_it_is_laid_out)
{
	const char *text = R"({
  "program": "p",
  "cases": [
    {"name": "one_line", "input": "1\n", "output": "ab"},
    {
      "name": "own_lines",
      "input": "1\n",
      "output": "ab"
    },
    {"name": "had_turns", "turns": [0], "input": "1\n", "output": "ab"},
    {"name": "left_alone", "input": "", "output": ""}
  ]
}
)";
	std::vector<std::size_t> one{1}, two{2, 2}, both{0, 2};
	std::string written = dialogue::with_turns(text, "t.json", {&one, &two, &both, nullptr});
	EXPECT_EQ(written, R"({
  "program": "p",
  "cases": [
    {"name": "one_line", "input": "1\n", "output": "ab", "turns": [1]},
    {
      "name": "own_lines",
      "input": "1\n",
      "output": "ab",
      "turns": [2, 2]
    },
    {"name": "had_turns", "turns": [0, 2], "input": "1\n", "output": "ab"},
    {"name": "left_alone", "input": "", "output": ""}
  ]
}
)");
	// Turns the table cannot hold are refused, and nothing is written.
	std::vector<std::size_t> past{3};
	EXPECT_THROW(dialogue::with_turns(text, "t.json", {&past, nullptr, nullptr, nullptr}),
	             TableError);
}

} // namespace
