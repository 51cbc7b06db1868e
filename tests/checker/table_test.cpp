// The reading of a dialogue table: what each string and piece of bytes
// means, that the checker's own escapes read back as the bytes they show,
// how a case is compared and who sees it, and for each kind of mistake,
// the line it is on and what is wrong.
#include "../process.h"
#include "difference.h"
#include "table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Googletest appends the returned name to the test's own, so each row needs a name that is unique
// in its table and made of letters, digits and underscores. A row called not_json then runs as
// json/table_fault.names_the_line_and_what_is_wrong/not_json.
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
    {"name": "a", "input": ["\u0000", {"hex": "ff"}, "\r"], "output": ["x\n", "", {"hex": "80"}, "y"]},
    {"name": "b", "why": "Café", "input": [], "output": ["é\u00e9", {"hex": "E9 c3"}], "status": 255,
     "example": true, "points": 2.5, "turns": [0, 1, 1]},
    {"name": "c", "input": {"hex": ""}, "output": {"hex": "00ff"}, "status": 2.0}
  ]
})",
	                                    "t.json");
	// An ASSERT and not an EXPECT, because the references below index the list: with fewer cases
	// the test must stop here instead of reading past its end.
	ASSERT_EQ(table.cases.size(), 3u);
	const dialogue::Case &a = table.cases[0], &b = table.cases[1], &c = table.cases[2];
	EXPECT_EQ(table.program, "quadcalc");
	EXPECT_EQ(a.input, std::string("\0\xff\r", 3));
	// The empty string in the list adds nothing and puts no separator between its neighbours. In
	// the literal, y is no hexadecimal digit, so the escape \x80 ends before it.
	EXPECT_EQ(a.output, "x\n\x80y");
	// Case a gives no status, example or points, so this and the next two checks hold the
	// defaults: status 0, not an example, one point.
	EXPECT_EQ(a.status, 0);
	EXPECT_FALSE(a.example);
	EXPECT_EQ(a.points, 1);
	EXPECT_EQ(a.line, 4);
	// A flag apart from the list tells a case that gives no turns from one that gives an empty
	// list, as both leave the vector empty.
	EXPECT_FALSE(a.has_turns);
	EXPECT_TRUE(a.turns.empty());
	// "é" typed as itself and \u00e9 are the character, its two bytes of
	// UTF-8 as a program prints it; {"hex": "e9"} is the one byte.
	EXPECT_EQ(b.output, "\xc3\xa9\xc3\xa9\xe9\xc3");
	// An empty list is a valid value and joins to no bytes, the same as an empty string or, in
	// case c, an empty hex piece.
	EXPECT_EQ(b.input, "");
	// 255 is the greatest status a table may hold; the row status_too_large below refuses 256.
	EXPECT_EQ(b.status, 255);
	EXPECT_TRUE(b.example);
	EXPECT_EQ(b.points, 2.5);
	EXPECT_EQ(b.why, "Caf\xc3\xa9");
	EXPECT_TRUE(b.has_turns);
	EXPECT_EQ(b.turns, (std::vector<std::size_t>{0, 1, 1}));
	EXPECT_EQ(c.input, "");
	EXPECT_EQ(c.output, std::string("\0\xff", 2));
	// The table writes 2.0: a status is whole by its value and not by its spelling, while 1.5 is
	// refused in the rows below.
	EXPECT_EQ(c.status, 2);
	// None of the three cases, nor the table, names a comparison or a visibility, so each must
	// come out as exact and visible.
	for (const dialogue::Case *one : {&a, &b, &c}) {
		EXPECT_TRUE(one->compare.exact());
		EXPECT_EQ(one->visibility, dialogue::Visibility::visible);
	}
}

// What a report shows, pasted into a table, is the bytes the program
// wrote: every byte there is, a character beyond the BMP, and bytes that
// are no character's, as a value of its own ("input: ...") or as a line
// pasted between quotes in a list.
TEST(table_reading, reads_the_reports_escapes_back_as_their_bytes)
{
	std::string all;
	// The bytes go up by one, so no lead byte is followed by a continuation byte and none of those
	// from 80 up joins its neighbours into a character. Each of them must therefore travel as hex.
	for (int byte = 0; byte < 256; ++byte)
		all += static_cast<char>(byte);
	// After the 256 bytes come a character of four bytes, one of two, and a lead byte with nothing
	// after it, which must be kept as the single byte c3 and not be dropped at the end of the
	// text.
	all += "\xf0\x9f\x98\x80 caf\xc3\xa9 \xc3";
	// The shorter texts take the other shapes a value can have: bytes alone give one hex object,
	// bytes with text give a list, and plain text gives one string whose quotes and newline are
	// escaped.
	for (const std::string &bytes :
	     {all, std::string("\xff"), std::string("\xff\n"), std::string("plain \"text\"\n")}) {
		// quoted() gives a whole JSON value and is put in bare, while escape() gives the inside of
		// a string and needs the quotes and the list around it. For the byte ff the second input
		// reads ["", {"hex": "ff"}, ""], which is valid only because it stands in a list.
		std::string text = "{\"program\": \"p\", \"cases\": [{\"name\": \"as_a_value\", "
		                   "\"input\": " +
		                   check::quoted(bytes) +
		                   ", \"output\": \"\"}, {\"name\": \"as_a_line\", \"input\": [\"" +
		                   check::escape(bytes) + "\"], \"output\": \"\\ud83d\\ude00\"}]}";
		dialogue::Table table = parse_table(text, "t.json");
		EXPECT_EQ(table.cases[0].input, bytes) << text;
		EXPECT_EQ(table.cases[1].input, bytes) << text;
		EXPECT_EQ(table.cases[1].output, "\xf0\x9f\x98\x80");
	}
	// Mixed content needs the brackets of a list, and a single piece goes without them, as the
	// next two lines show. Neighbouring bytes that are no character's share one hex piece.
	EXPECT_EQ(check::quoted("\xff 3 4"), "[{\"hex\": \"ff\"}, \" 3 4\"]");
	EXPECT_EQ(check::quoted("\xff\xfe"), "{\"hex\": \"ff fe\"}");
	EXPECT_EQ(check::quoted("caf\xc3\xa9\n"), "\"caf\\u00e9\\n\"");
}

// A table gives every case its way of comparing and its visibility; a case
// gives its own, "tolerance" with it or from the table.
TEST(table_reading, gives_each_case_the_tables_comparison_and_visibility_or_its_own)
{
	// The first case gives nothing of its own and must show the table's settings. The others
	// replace one or more of them, to show that a case's setting takes the place of the table's
	// and is not added to it.
	dialogue::Table table = parse_table(R"({
  "program": "p",
  "compare": ["line-ends", "numbers"],
  "tolerance": {"absolute": 0.01},
  "visibility": "after_due_date",
  "cases": [
    {"name": "as_the_table", "input": "", "output": ""},
    {"name": "its_own", "input": "", "output": "", "compare": "case", "visibility": "visible"},
    {"name": "exact", "input": "", "output": "", "compare": "exact", "visibility": "hidden"},
    {"name": "numbers_within_its_own", "input": "", "output": "",
     "compare": ["whitespace", "numbers"], "tolerance": {"relative": 0.5},
     "visibility": "after_published"}
  ]
})",
	                                    "t.json");
	const auto &c = table.cases;
	ASSERT_EQ(c.size(), 4u);
	EXPECT_TRUE(c[0].compare.line_ends && c[0].compare.numbers && !c[0].compare.letter_case &&
	            !c[0].compare.whitespace);
	// The table bounds only the absolute difference, so the relative bound stays 0.
	EXPECT_EQ(c[0].compare.absolute, 0.01);
	EXPECT_EQ(c[0].compare.relative, 0);
	EXPECT_EQ(c[0].visibility, dialogue::Visibility::after_due_date);
	// Its own "case" drops both modes of the table. The table's tolerance does no harm here
	// although the case does not compare numbers; a tolerance written in such a case itself is an
	// error, as the row tolerance_without_numbers shows.
	EXPECT_TRUE(c[1].compare.letter_case && !c[1].compare.line_ends && !c[1].compare.numbers);
	EXPECT_EQ(c[1].visibility, dialogue::Visibility::visible);
	EXPECT_TRUE(c[2].compare.exact());
	EXPECT_EQ(c[2].visibility, dialogue::Visibility::hidden);
	EXPECT_TRUE(c[3].compare.whitespace && c[3].compare.numbers && !c[3].compare.line_ends);
	// A case's tolerance replaces the table's as a whole: giving only the relative bound puts the
	// absolute one back to 0, where the table has 0.01.
	EXPECT_EQ(c[3].compare.absolute, 0);
	EXPECT_EQ(c[3].compare.relative, 0.5);
	EXPECT_EQ(c[3].visibility, dialogue::Visibility::after_published);
	// The names come as C strings, so they are copied into std::string before comparing; otherwise
	// the vectors would compare pointers and not text.
	std::vector<const char *> names = c[3].compare.names();
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
	          (std::vector<std::string>{"whitespace", "numbers"}));
}

// One text that must be refused, with the whole message expected for it. The table of these rows
// is used twice: by table_fault for the messages, and further down to check that the page refuses
// the same texts.
struct Fault {
	const char *name;
	// The whole table as a C string, which ends at its first NUL, so a row cannot hold a NUL byte
	// as it is.
	const char *text;
	// Compared in full, with the file name and the line in front, so rewording a message in the
	// parser means changing its rows here.
	const char *error;
};

// Googletest finds this by the type of its argument, so it must stay in the namespace of Fault.
// Failures and test listings then show the row's name in place of the raw struct.
void PrintTo(const Fault &f, std::ostream *os)
{
	*os << f.name;
}

#define TABLE(cases) "{\n\"program\": \"p\",\n\"cases\": [\n" cases "\n]\n}\n"
// A valid case on a single line, put before a faulty one to show that the error names the faulty
// case's line and not the first's. Its name is what the row duplicate_name repeats.
#define OK_CASE R"({"name": "ok", "input": "", "output": ""})"

const Fault faults[] = {
    // Mistakes in the JSON itself, in the words of its library.
    {"not_json", "{\n\"program\": \"p\"\n\"cases\": []}",
     "t.json:3: syntax error while parsing object - unexpected string literal; expected '}'"},
    {"empty_file", "",
     "t.json:1: syntax error while parsing value - unexpected end of input; expected '[', '{', "
     "or a literal"},
    {"text_after_the_table", "{}\n{}",
     "t.json:2: syntax error while parsing value - unexpected '{'; expected end of input"},
    {"string_not_ended", "{\"program\": \"p\n\"}",
     "t.json:1: syntax error while parsing value - invalid string: control character U+000A "
     "(LF) must be escaped to \\u000A or \\n; last read: '\"p<U+000A>'"},
    {"control_byte_as_it_is", "{\"program\": \"\t\"}",
     "t.json:1: syntax error while parsing value - invalid string: control character U+0009 "
     "(HT) must be escaped to \\u0009 or \\t; last read: '\"<U+0009>'"},
    {"unknown_escape", "{\n\"program\": \"\\q\"}",
     "t.json:2: syntax error while parsing value - invalid string: forbidden character after "
     "backslash; last read: '\"\\q'"},
    {"lone_surrogate", "{\"program\": \"\\udc00\"}",
     "t.json:1: syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF "
     "must follow U+D800..U+DBFF; last read: '\"\\udc00'"},
    {"number_too_large", "{\n\"program\": 1e999}", "t.json:2: number overflow parsing '1e999'"},
    // Bytes the file holds must be UTF-8; other bytes are a piece of their
    // own, and the escape tables had before JSON says so.
    {"not_utf8", "{\"program\": \"\xff\"}",
     "t.json:1: the byte ff is not UTF-8: save the file as UTF-8, and write bytes that are no "
     "character's as {\"hex\": \"ff\"}, alone or in a list with strings"},
    {"overlong_utf8", "{\"program\": \"\xc0\xaf\"}",
     "t.json:1: the byte c0 is not UTF-8: save the file as UTF-8, and write bytes that are no "
     "character's as {\"hex\": \"c0\"}, alone or in a list with strings"},
    {"byte_escape_of_old", "{\n\"program\": \"\\xff\"}",
     "t.json:2: \\x is no escape in JSON: write a byte below 80 as \\u00HH, and bytes that are no "
     "character's as {\"hex\": \"HH\"}, alone or in a list with strings"},
    {"byte_order_mark", "\xef\xbb\xbf{}",
     "t.json:1: the file begins with a byte order mark; save it as UTF-8 without one"},
    {"nested_too_deep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
     "t.json:1: lists and objects nested more than 32 deep"},
    // JSON leaves a member given twice to each reader; here it is an error.
    {"key_given_twice",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"x\",\n\"output\": \"y\"}"),
     "t.json:5: \"output\" is given twice in one object (first on line 4)"},
    {"not_an_object", "[\n]", "t.json:1: a table is an object with \"program\" and \"cases\""},
    {"unknown_top_field", "{\"program\": \"p\",\n\"case\": []}",
     "t.json:2: unknown field \"case\" (a table has \"program\", \"cases\", \"compare\", "
     "\"tolerance\" and \"visibility\")"},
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
     "points, turns, compare, tolerance, visibility)"},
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
     "t.json:5: \"input\" must be a string, {\"hex\": \"...\"} for bytes that are no character's, "
     "or a list of them"},
    // The mistake is found on the line of its own piece in the list.
    {"output_list_of_numbers",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\n\"a\",\n1]}"),
     "t.json:6: \"output\" must be a string, {\"hex\": \"...\"} for bytes that are no "
     "character's, or a list of them"},
    {"piece_with_more_than_hex",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\n{\"hex\": \"ff\", \"x\": 1}]}"),
     "t.json:5: \"output\" must be a string, {\"hex\": \"...\"} for bytes that are no "
     "character's, or a list of them"},
    {"hex_of_odd_length",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": [\"a\",\n{\"hex\": \"fff\"}]}"),
     "t.json:5: \"hex\" must be a string of two hexadecimal digits a byte, with blanks between "
     "bytes or none, as in \"ff\" or \"c3 a9\""},
    {"hex_not_hexadecimal",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\":\n{\"hex\": \"0x\"}}"),
     "t.json:5: \"hex\" must be a string of two hexadecimal digits a byte, with blanks between "
     "bytes or none, as in \"ff\" or \"c3 a9\""},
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
    {"turn_past_an_output_of_one_byte",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"a\",\n"
           "\"turns\": [2]}"),
     "t.json:5: \"turns\" must be a list of output lengths, each at least the one before it "
     "and at most the output's 1 byte"},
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
    {"compare_unknown",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"compare\": \"blanks\"}"),
     "t.json:5: \"compare\" must be \"exact\", \"line-ends\", \"case\", \"whitespace\", "
     "\"numbers\" or a list of them"},
    {"compare_an_empty_list",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"compare\": []}"),
     "t.json:5: \"compare\" must be \"exact\", \"line-ends\", \"case\", \"whitespace\", "
     "\"numbers\" or a list of them"},
    {"compare_exact_with_another",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\", \"compare\": [\"case\",\n"
           "\"exact\"]}"),
     "t.json:5: \"exact\" stands alone: with it no difference goes uncounted"},
    {"compare_mode_twice",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\", \"compare\": [\"case\",\n"
           "\"case\"]}"),
     "t.json:5: \"case\" is given twice"},
    {"compare_of_the_table_unknown", "{\"program\": \"p\",\n\"compare\": 1, \"cases\": []}",
     "t.json:2: \"compare\" must be \"exact\", \"line-ends\", \"case\", \"whitespace\", "
     "\"numbers\" or a list of them"},
    {"tolerance_without_numbers",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\", \"compare\": \"case\",\n"
           "\"tolerance\": {\"absolute\": 1}}"),
     "t.json:5: \"tolerance\" is for \"numbers\", which the case does not compare with"},
    {"tolerance_of_the_table_without_numbers",
     "{\"program\": \"p\",\n\"tolerance\": {\"absolute\": 1}, \"cases\": [" OK_CASE "]}",
     "t.json:2: \"tolerance\" is for \"numbers\", and no case compares with \"numbers\""},
    {"tolerance_negative",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\", \"compare\": \"numbers\",\n"
           "\"tolerance\": {\"relative\": -0.1}}"),
     "t.json:5: \"tolerance\" must be an object with \"absolute\", \"relative\" or both, each a "
     "number from 0 up"},
    {"tolerance_unknown_bound",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\", \"compare\": \"numbers\",\n"
           "\"tolerance\": {\"percent\": 1}}"),
     "t.json:5: \"tolerance\" must be an object with \"absolute\", \"relative\" or both, each a "
     "number from 0 up"},
    {"visibility_unknown",
     TABLE("{\"name\": \"a\", \"input\": \"\", \"output\": \"\",\n"
           "\"visibility\": \"secret\"}"),
     "t.json:5: \"visibility\" must be \"visible\", \"hidden\", \"after_due_date\" or "
     "\"after_published\""},
};

class table_fault : public ::testing::TestWithParam<Fault> {};

TEST_P(table_fault, names_the_line_and_what_is_wrong)
{
	// Written as try and catch because the message is what is tested, and EXPECT_THROW would look
	// at the type alone. An exception of another type is not caught here and fails the test
	// through googletest.
	try {
		parse_table(GetParam().text, "t.json");
		FAIL() << "read without an error";
	} catch (const TableError &e) {
		// Both sides are C strings, so STREQ is needed to compare their characters; EXPECT_EQ
		// would compare the two addresses.
		EXPECT_STREQ(e.what(), GetParam().error);
	}
}

INSTANTIATE_TEST_SUITE_P(json, table_fault, ::testing::ValuesIn(faults), named<Fault>);

// A table's reading in one line, as page_tables.mjs writes the page's:
// the program and each case's fields, numbers as the bits of their double.
std::string reading(const std::string &path)
{
	dialogue::Table table;
	// Any refusal becomes the same word, so the checker and the page have to agree on which tables
	// are refused but not on how the message is worded.
	try {
		table = dialogue::read_table(path);
	} catch (const TableError &) {
		return "refused";
	}
	// Texts are written as hex because they may hold newlines, blanks and colons, which would
	// break the one line and its separators. A case's name goes in as it is, being letters, digits
	// and underscores.
	auto hex = [](const std::string &bytes) {
		std::string out;
		char two[4];
		for (char c : bytes) {
			// Without the cast a byte from 80 up would be negative where char is signed, and would
			// print as ffffffff, cut to three digits by the buffer, in place of ff.
			static_cast<void>(
			    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c)));
			out += two;
		}
		return out;
	};
	// The bits compare exactly, with no rounding from printing a decimal: 1 is written
	// 3ff0000000000000. Leading zeros are left out, so 0 is just 0, and the page's side must write
	// it the same way.
	auto bits = [](double number) {
		// A stream of its own, since std::hex stays set on a stream and would turn the status and
		// the turns written to the line into hexadecimal.
		std::ostringstream out;
		out << std::hex << std::bit_cast<std::uint64_t>(number);
		return out.str();
	};
	std::ostringstream line;
	line << table.program;
	for (const auto &c : table.cases) {
		const dialogue::Comparison &how = c.compare;
		line << " " << c.name << ":" << hex(c.why) << ":" << hex(c.input) << ":"
		     << hex(c.output) << ":" << c.status << ":" << bits(c.points) << ":"
		     << c.example << ":";
		// A dash marks a case without turns; a case with an empty list writes nothing between the
		// colons, so the two stay apart in the comparison.
		if (!c.has_turns)
			line << "-";
		for (std::size_t k = 0; k < c.turns.size(); ++k)
			line << (k ? "," : "") << c.turns[k];
		// The four modes are written as one digit each, in this order: a case compared by case and
		// whitespace gives 0110, and an exact one 0000.
		line << ":" << how.line_ends << how.letter_case << how.whitespace << how.numbers
		     << ":" << bits(how.absolute) << ":" << bits(how.relative) << ":"
		     << dialogue::visibility_name(c.visibility);
	}
	return line.str();
}

// The page reads tables by the same rules: of each table of ours, and of
// each text above, it refuses what the checker refuses and makes the same
// bytes and fields of the rest.
TEST(table_reading, is_the_pages_reading_too)
{
	if (std::string(NODE).empty())
		GTEST_SKIP() << "no node to run the page's reader";
	namespace fs = std::filesystem;
	fs::path folder = fs::current_path() / "work-page-tables";
	// Clears what a run that stopped early may have left; a folder that does not exist is no error
	// here.
	fs::remove_all(folder);
	fs::create_directories(folder);
	// This list fixes the order for both sides: the files are passed to the page's reader in it,
	// and the lines that come back are matched by position. The order in which the directory is
	// walked therefore does not matter.
	std::vector<std::string> files;
	for (const auto &entry : fs::directory_iterator(DIALOGUE_TABLE_DIR))
		if (entry.path().extension() == ".json")
			files.push_back(entry.path().string());
	// The texts added after this one are all refused, so this one makes sure that the fields are
	// compared as well. Its turn of 2 is allowed because the one character of the output is two
	// bytes long; a reader that counts characters would refuse it.
	std::vector<std::string> texts = {R"({"program": "p", "compare": "numbers",
	    "tolerance": {"relative": 0.25}, "visibility": "hidden", "cases": [
	    {"name": "a", "why": "Caf\u00e9", "input": ["x", {"hex": "ff 00"}], "output": "é",
	     "status": 3, "points": 0.5, "example": true, "turns": [0, 2]},
	    {"name": "b", "input": "", "output": {"hex": ""}, "compare": ["case", "whitespace"],
	     "visibility": "after_published"}]})"};
	for (const Fault &fault : faults)
		texts.emplace_back(fault.text);
	for (std::size_t i = 0; i < texts.size(); ++i) {
		files.push_back((folder / ("t" + std::to_string(i) + ".json")).string());
		// Binary mode keeps newlines and bytes that are not UTF-8 as the rows have them. The
		// stream is a temporary, closed at the end of the statement, so the file is complete
		// before the other process opens it.
		std::ofstream(files.back(), std::ios::binary) << texts[i];
	}
	std::vector<std::string> argv = {NODE, PAGE_TABLES, WEB_TABLES};
	argv.insert(argv.end(), files.begin(), files.end());
	ProcessResult result = run_process(argv, "", 120);
	// Checked first, so that a reader that breaks down shows its own message before the mismatched
	// lines that follow from it.
	EXPECT_EQ(result.err, "");
	std::istringstream lines(result.out);
	for (const std::string &file : files) {
		// Declared inside the loop so that it starts empty for each file: if the reader printed
		// too few lines, getline leaves it empty, and the files without a line fail instead of
		// being compared with an earlier one.
		std::string line;
		std::getline(lines, line);
		EXPECT_EQ(line, reading(file)) << file;
	}
	fs::remove_all(folder);
}

TEST(table_reading, names_a_file_that_cannot_be_read)
{
	// A file that cannot be opened gives the same type of exception as a mistake in a table, so
	// one handler serves both, as in reading() above.
	EXPECT_THROW(dialogue::read_table("no-such-dir/t.json"), TableError);
}

// Recorded turns go where a case has them, or after its last member laid
// out as the others are; nothing else of the file changes.
TEST(table_turns, are_written_into_the_text_as_it_is_laid_out)
{
	// Each case is laid out in its own way: on one line, one member a line, with turns already in
	// the middle, and one to be left as it is. In the raw string the \n of the inputs stays an
	// escape of JSON, not a line break.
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
	// Each output is two bytes long, so 2 is the greatest turn allowed. The braces matter: one{1}
	// holds the single value 1, while one(1) would hold a single 0.
	std::vector<std::size_t> one{1}, two{2, 2}, both{0, 2};
	// One pointer for each case, in the order of the table; a null pointer leaves its case
	// untouched.
	std::string written = dialogue::with_turns(text, "t.json", {&one, &two, &both, nullptr});
	// The whole text is compared, so a change of spacing anywhere fails. The new member takes a
	// comma after the last one and follows its layout, on the same line or on a line of its own
	// with the same indent, while turns already there are replaced where they stand.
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
	// A turn of 3 is past the two bytes of "ab", the mistake that the row turn_past_the_output has
	// the parser refuse. The call throws in place of returning, so the caller gets no text that it
	// could save.
	EXPECT_THROW(dialogue::with_turns(text, "t.json", {&past, nullptr, nullptr, nullptr}),
	             TableError);
}

} // namespace
