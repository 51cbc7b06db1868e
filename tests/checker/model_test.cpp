// The parts of the checker that need no process, as tables: the keys typed
// for each line and the screen a person should see; how a difference is
// shown and reduced to its edits; and the verdict a run gets, by
// precedence, with its hint.
#include "difference.h"
#include "screen.h"
#include "verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

template <class Row> std::string named(const ::testing::TestParamInfo<Row> &info)
{
	return info.param.name;
}

struct Typing {
	const char *name;
	std::string input;
	std::vector<std::string> keys; // one a line
};

void PrintTo(const Typing &t, std::ostream *os)
{
	*os << t.name;
}

const Typing typings[] = {
    {"lines_end_with_enter", "s\n5\n", {"s\r", "5\r"}},
    // With no newline the line is sent by Ctrl-D, which ends the input.
    {"last_line_without_newline", "r 3 4", {"r 3 4\x04"}},
    // Bytes the terminal would act on go after Ctrl-V, read as they are.
    {"control_bytes_quoted", "\x03\x04\r\x7f\n", {"\x16\x03\x16\x04\x16\r\x16\x7f\r"}},
    {"nul_quoted", "\0 3 4"s, {"\x16\0 3 4\x04"s}},
    {"empty_lines", "\n\n", {"\r", "\r"}},
    {"nothing", "", {}},
};

class screen_typing : public ::testing::TestWithParam<Typing> {};

TEST_P(screen_typing, gives_each_line_its_keys)
{
	std::vector<std::string> keys;
	for (const auto &turn : check::typed_lines(GetParam().input, nullptr))
		keys.push_back(turn.keys);
	EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(model, screen_typing, ::testing::ValuesIn(typings), named<Typing>);

TEST(screen_typing, refuses_a_line_longer_than_a_terminal_takes)
{
	std::string why;
	EXPECT_TRUE(check::typed_lines("1\n" + std::string(4096, 'x') + "\n", &why).empty());
	EXPECT_EQ(why, "line 2 of the input has 4097 bytes, more than the 4095 a terminal takes");
	EXPECT_EQ(check::typed_lines(std::string(4094, 'x') + "\n", &why).size(), 1u);
}

struct Screen {
	const char *name;
	std::string output;
	std::string input;
	std::vector<std::size_t> turns;
	std::size_t upto;
	std::string screen;
};

void PrintTo(const Screen &s, std::ostream *os)
{
	*os << s.name;
}

const Screen screens[] = {
    {"before_the_first_line", "a = \nb = \n7\n", "3\n4\n", {4, 9}, 0, "a = "},
    {"the_line_echoed_where_it_was_typed",
     "a = \nb = \n7\n",
     "3\n4\n",
     {4, 9},
     1,
     "a = 3\r\n\r\nb = "},
    {"at_the_end", "a = \nb = \n7\n", "3\n4\n", {4, 9}, 2, "a = 3\r\n\r\nb = 4\r\n\r\n7\r\n"},
    // Ctrl-D typed at the end echoes nothing.
    {"ctrl_d_at_the_end", "x = y\n", "1", {4, 4}, 2, "x = 1y\r\n"},
    // Turns past the output, as a table cannot have them, are held to it.
    {"turn_past_the_output", "ab", "1\n", {5}, 0, "ab"},
    {"no_turns", "out\n", "", {}, 0, "out\r\n"},
};

class screen_expected : public ::testing::TestWithParam<Screen> {};

TEST_P(screen_expected, shows_the_output_and_the_echo_up_to_the_turn)
{
	const Screen &s = GetParam();
	std::vector<check::Turn> lines = check::typed_lines(s.input, nullptr);
	EXPECT_EQ(check::expected_screen(s.output, lines, s.turns, s.upto), s.screen);
}

INSTANTIATE_TEST_SUITE_P(model, screen_expected, ::testing::ValuesIn(screens), named<Screen>);

struct Edit {
	const char *name;
	std::string expected;
	std::string actual;
	std::string before; // the edit found
	std::string removed;
	std::string added;
};

void PrintTo(const Edit &e, std::ostream *os)
{
	*os << e.name;
}

const Edit edits[] = {
    // Of the two blanks, the first is the one missing.
    {"blank_missing", "side  area\n", "side area\n", "side", " ", ""},
    {"blank_added", "side area\n", "side  area\n", "side", "", " "},
    {"carriage_return_added", "a\nb\n", "a\r\nb\n", "a", "", "\r"},
    {"zero_of_the_exponent_missing", "= 1.2e+006\n", "= 1.2e+06\n", "= 1.2e+", "0", ""},
    {"byte_as_utf8", "\xff\n", "\xc3\xbf\n", "", "\xff", "\xc3\xbf"},
    {"final_newline_missing", "a\nb\n", "a\nb", "b", "\n", ""},
    {"word_changed", "x = 25\n", "x = 36\n", "x = ", "25", "36"},
    {"second_line", "a\nb c\n", "a\nb  c\n", "b", "", " "},
};

class difference_edit : public ::testing::TestWithParam<Edit> {};

TEST_P(difference_edit, is_the_first_difference_moved_left)
{
	const Edit &e = GetParam();
	check::Edit edit = check::first_edit(e.expected, e.actual);
	EXPECT_EQ(edit.before, e.before);
	EXPECT_EQ(edit.expected, e.removed);
	EXPECT_EQ(edit.actual, e.added);
}

INSTANTIATE_TEST_SUITE_P(model, difference_edit, ::testing::ValuesIn(edits), named<Edit>);

TEST(difference_key, is_the_same_for_the_same_mistake_in_another_case)
{
	std::string a = check::difference_key("side  area = 25\nend\n", "side area = 25\nend\n");
	std::string b = check::difference_key("side  area = 36\n", "side area = 36\n");
	std::string c = check::difference_key("side  area = 36\n", "side  area = 35\n");
	EXPECT_EQ(a, b);
	EXPECT_NE(b, c);
}

TEST(difference_escape, writes_bytes_as_a_table_string_does)
{
	EXPECT_EQ(check::escape("a\n\t\r\"\\\0\x7f"s), "a\\n\\t\\r\\\"\\\\\\u0000\\u007f");
	// Characters beyond ASCII by their code, so that look-alikes show.
	EXPECT_EQ(check::escape("caf\xc3\xa9\xc2\xa0\xf0\x9f\x98\x80"),
	          "caf\\u00e9\\u00a0\\ud83d\\ude00");
	// Bytes that are no character's close the string, stand as a piece of
	// their own, and open it again.
	EXPECT_EQ(check::escape("a\xff\xc3"
	                        "b"),
	          "a\", {\"hex\": \"ff c3\"}, \"b");
	EXPECT_EQ(check::escape_cut("abcdef", 4), "abcd... (2 more bytes)");
	EXPECT_EQ(check::escape_cut("ab\xff\xfe\xfd", 16),
	          "ab\", {\"hex\": \"ff\"}, \"... (2 more bytes)");
	EXPECT_EQ(check::quoted("\xff"), "{\"hex\": \"ff\"}");
	EXPECT_EQ(check::quoted("70\n"), "\"70\\n\"");
	EXPECT_EQ(check::quoted("abcdef", 4), "\"abcd\"... (2 more bytes)");
}

struct Compared {
	const char *name;
	std::vector<std::string> passes_in; // the modes that let the difference go
	std::string expected;
	std::string actual;
};

void PrintTo(const Compared &c, std::ostream *os)
{
	*os << c.name;
}

dialogue::Comparison by(const std::vector<std::string> &modes)
{
	dialogue::Comparison how;
	for (const auto &mode : modes) {
		how.line_ends = how.line_ends || mode == "line-ends";
		how.letter_case = how.letter_case || mode == "case";
		how.whitespace = how.whitespace || mode == "whitespace";
		how.numbers = how.numbers || mode == "numbers";
	}
	how.absolute = 0.001;
	return how;
}

// Each difference that one way of comparing lets go is counted by every
// other (but "whitespace", which takes line ends as "line-ends" does).
const Compared compared[] = {
    {"blanks_at_line_ends_and_blank_lines_at_the_end",
     {"line-ends", "whitespace"},
     "a\nb\n",
     "a  \nb\t\r\n\n \n"},
    {"final_newline_missing", {"line-ends", "whitespace"}, "a\nb\n", "a\nb"},
    {"letter_case", {"case"}, "Pass grade\n", "PASS Grade\n"},
    {"a_run_of_blanks", {"whitespace"}, "a b\n", "a \t b\n"},
    {"number_within_the_tolerance", {"numbers"}, "F = 98.6\n", "F = 98.60000000000001\n"},
    {"number_written_otherwise", {"numbers"}, "x = 1.22103e+006\n", "x = 1221030.0\n"},
    // No way of comparing lets these go.
    {"a_word", {}, "area = 25\n", "side = 25\n"},
    {"a_number_off", {}, "F = 98.6\n", "F = 98.7\n"},
    {"blanks_missing_between", {}, "a b\n", "ab\n"},
    {"a_line_more", {}, "a\n", "a\nb\n"},
    {"a_blank_line_between", {}, "a\nb\n", "a\n\nb\n"},
    {"a_digit_in_a_name", {}, "x2 = 1\n", "x3 = 1\n"},
};

class difference_compared : public ::testing::TestWithParam<Compared> {};

TEST_P(difference_compared, counts_what_its_mode_does_not_let_go)
{
	const Compared &c = GetParam();
	for (std::string mode : {"exact", "line-ends", "case", "whitespace", "numbers"}) {
		bool lets_go =
		    std::find(c.passes_in.begin(), c.passes_in.end(), mode) != c.passes_in.end();
		EXPECT_EQ(check::first_mismatch(c.expected, c.actual, by({mode})).found, !lets_go)
		    << mode;
	}
	bool any = !c.passes_in.empty();
	EXPECT_EQ(check::first_mismatch(c.expected, c.actual, by({"case", "whitespace", "numbers"}))
	              .found,
	          !any);
}

INSTANTIATE_TEST_SUITE_P(model, difference_compared, ::testing::ValuesIn(compared),
                         named<Compared>);

// Modes combined let go what each does, and the first difference that
// counts is where each text has it.
TEST(difference_compared, combines_modes_and_finds_what_counts_in_each_text)
{
	EXPECT_FALSE(
	    check::first_mismatch("Pass\n", "PASS  \n\n", by({"line-ends", "case"})).found);
	EXPECT_TRUE(check::first_mismatch("Pass\n", "PASS  \n\n", by({"line-ends"})).found);
	EXPECT_TRUE(check::first_mismatch("Pass\n", "PASS  \n\n", by({"case"})).found);
	check::Mismatch found = check::first_mismatch("F  = 98.6\nok\n", "F = 98.600\nOK\n",
	                                              by({"whitespace", "numbers"}));
	ASSERT_TRUE(found.found);
	EXPECT_EQ(found.expected, 10u);
	EXPECT_EQ(found.actual, 11u);
	EXPECT_EQ(found.expected_unit, "o");
	EXPECT_EQ(found.actual_unit, "O");
	found = check::first_mismatch("x = 3.5\n", "x = 3.75\n", by({"numbers"}));
	EXPECT_EQ(found.expected_unit, "3.5");
	EXPECT_EQ(found.actual_unit, "3.75");
	// What a screen shows so far begins what is expected, as its mode
	// counts it.
	EXPECT_TRUE(check::begins("Side? 5\nArea = 25.0\n", "side? ", by({"case"})));
	EXPECT_TRUE(check::begins("x = 1.5\ny? ", "x = 1.50\n", by({"numbers"})));
	EXPECT_FALSE(check::begins("x = 1.5\ny? ", "x = 2\n", by({"numbers"})));
	EXPECT_FALSE(check::begins("ab", "ab!", by({})));
}

// A line longer than a report line is cut, the difference kept in view.
TEST(difference_compare, cuts_a_long_line_around_its_difference)
{
	std::string expected = std::string(1000, 'x') + "1\n";
	std::string actual = std::string(1000, 'x') + "2\n";
	std::string shown = check::compare(expected, actual, "output");
	EXPECT_NE(shown.find("  ..." + std::string(40, 'x') + "1\\n\n"), std::string::npos)
	    << shown;
	EXPECT_NE(shown.find("  " + std::string(43, ' ') + "^\n"), std::string::npos) << shown;
	EXPECT_LT(shown.size(), 2000u) << shown;
	std::string long_tail = std::string(10, 'y') + std::string(1000, 'x') + "\n";
	shown = check::compare(long_tail, "z" + long_tail, "output");
	EXPECT_NE(shown.find("... (851 more bytes)"), std::string::npos) << shown;
}

struct Judged {
	const char *name;
	check::Outcome outcome;
	check::Kind kind;
	const char *summary;
	const char *hint; // or ""
};

void PrintTo(const Judged &j, std::ostream *os)
{
	*os << j.name;
}

// The case the rows below are judged against.
const dialogue::Case the_case = [] {
	dialogue::Case c;
	c.name = "square";
	c.input = "s\n5\n";
	c.output = "side  area = 1.5e+006\n";
	return c;
}();

check::Outcome ran(check::End end, int status, std::string out, std::string err = {})
{
	check::Outcome outcome;
	outcome.end = end;
	outcome.status = status;
	outcome.out = std::move(out);
	outcome.err = std::move(err);
	return outcome;
}

check::Outcome left(check::Outcome outcome)
{
	outcome.left_running = true;
	return outcome;
}

using check::End;
using check::Kind;

const Judged judged[] = {
    {"passed", ran(End::exited, 0, the_case.output), Kind::passed, "", ""},
    // When a run shows more than one fault, the first in precedence is
    // its verdict.
    {"left_running_before_a_crash", left(ran(End::signalled, SIGSEGV, "")), Kind::left_running,
     "left a process running after it ended (the checker ended it)", ""},
    {"left_running_before_wrong_output", left(ran(End::exited, 3, "x")), Kind::left_running,
     "left a process running after it ended (the checker ended it)", ""},
    {"crash_before_wrong_output", ran(End::signalled, SIGSEGV, "x"), Kind::killed_by_signal,
     "killed by signal SIGSEGV (Segmentation fault)", ""},
    {"wrong_output_before_wrong_status", ran(End::exited, 1, "x"), Kind::wrong_output,
     "wrong output", ""},
    {"wrong_status", ran(End::exited, 1, the_case.output), Kind::wrong_status,
     "exit status 1, expected 0", ""},
    {"timed_out", ran(End::timed_out, 0, the_case.output), Kind::timed_out, "timed out after 5 s",
     ""},
    {"cpu_limit", ran(End::signalled, SIGXCPU, ""), Kind::timed_out,
     "used the 2 s of CPU time allowed (killed by SIGXCPU)", ""},
    {"division_by_zero", ran(End::signalled, SIGFPE, ""), Kind::killed_by_signal,
     "killed by signal SIGFPE (an arithmetic error, such as a division by zero)",
     "an integer division or remainder by zero ends a program with SIGFPE: test the divisor "
     "before dividing"},
    {"over_the_error_limit", ran(End::error_over_limit, 0, ""), Kind::over_output_limit,
     "wrote more than the 1024 bytes allowed on standard error", ""},
    {"blank_missing", ran(End::exited, 0, "side area = 1.5e+006\n"), Kind::wrong_output,
     "wrong output", "a blank is missing after \"side\""},
    {"exponent_of_two_digits", ran(End::exited, 0, "side  area = 1.5e+06\n"), Kind::wrong_output,
     "wrong output",
     "the exponent has two digits where three are expected: C's printf writes at least two, "
     "this program always three"},
    // The exponent is named whatever differs before it on the line.
    {"exponent_of_two_digits_after_a_digit_rounded_otherwise",
     ran(End::exited, 0, "side  area = 1.4e+06\n"), Kind::wrong_output, "wrong output",
     "the exponent has two digits where three are expected: C's printf writes at least two, "
     "this program always three"},
    {"crlf", ran(End::exited, 0, "side  area = 1.5e+006\r\n"), Kind::wrong_output, "wrong output",
     "the lines end with CR LF (\\r\\n) where \\n alone is expected"},
    {"final_newline", ran(End::exited, 0, "side  area = 1.5e+006"), Kind::wrong_output,
     "wrong output", "the output lacks its final newline"},
    {"text_on_standard_error", ran(End::exited, 0, "area = 1.5e+006\n", "side  "),
     Kind::wrong_output, "wrong output",
     "\"side  \" was written to standard error: the table expects it on standard output"},
    // An unrelated difference gets no hint.
    {"other_difference", ran(End::exited, 0, "side  area = 2.5e+006\n"), Kind::wrong_output,
     "wrong output", ""},
};

class verdict_judged : public ::testing::TestWithParam<Judged> {};

TEST_P(verdict_judged, by_precedence_with_its_hint)
{
	check::Limits limits;
	limits.max_error = 1024;
	check::Verdict verdict = check::judge(the_case, GetParam().outcome, {limits, "./a.out"});
	EXPECT_EQ(verdict.kind, GetParam().kind);
	EXPECT_EQ(verdict.summary, GetParam().summary);
	EXPECT_EQ(verdict.hint, GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(model, verdict_judged, ::testing::ValuesIn(judged), named<Judged>);

// A case compared with a mode says so, and a hint is given only where the
// first difference of the bytes is the one that counts.
TEST(verdict_judged, says_how_it_compared_and_hints_only_where_it_counts)
{
	check::Limits limits;
	dialogue::Case c = the_case;
	c.compare = by({"line-ends", "numbers"});
	check::Verdict verdict = check::judge(c, ran(End::exited, 0, "side  area = 1.50e+006   \n"),
	                                      {limits, "./a.out"});
	EXPECT_EQ(verdict.kind, Kind::passed);
	verdict =
	    check::judge(c, ran(End::exited, 0, "side area = 1.5e+006\n"), {limits, "./a.out"});
	EXPECT_EQ(verdict.summary,
	          "wrong output (compared by \"line-ends\" and \"numbers\" within absolute 0.001)");
	EXPECT_EQ(verdict.hint, "a blank is missing after \"side\"");
	EXPECT_NE(
	    verdict.details.find("first difference that counts at byte 5 (line 1, column 6), in "
	                         "the actual output at byte 5 (line 1, column 6): expected \" \", "
	                         "got \"a\"\n"),
	    std::string::npos)
	    << verdict.details;
	// The first byte that differs is a blank at the end of a line, which
	// does not count: what counts is the line added, and the hint that
	// blank would get is not given.
	verdict = check::judge(c, ran(End::exited, 0, "side  area = 1.5e+006 \nextra\n"),
	                       {limits, "./a.out"});
	EXPECT_EQ(verdict.kind, Kind::wrong_output);
	EXPECT_EQ(verdict.hint, "");
}

// At a terminal the screen is judged before the output.
TEST(verdict_judged, puts_a_wrong_screen_before_wrong_output)
{
	check::Limits limits;
	std::vector<check::Turn> lines = check::typed_lines(the_case.input, nullptr);
	std::vector<std::size_t> turns{0, 0};
	check::Outcome outcome = ran(End::exited, 0, "x");
	outcome.fault.kind = check::ScreenFault::Kind::short_of;
	outcome.fault.expected = "side";
	check::Verdict verdict =
	    check::judge(the_case, outcome, {limits, "./a.out", true, &lines, &turns});
	EXPECT_EQ(verdict.kind, Kind::prompt_not_shown);
	EXPECT_NE(
	    verdict.details.find("before line 1 (\"s\\n\") is typed, the screen should show:\n"),
	    std::string::npos)
	    << verdict.details;
}

} // namespace
