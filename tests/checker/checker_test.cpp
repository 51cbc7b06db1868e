// The checker run as a teacher runs it, against versions of quadcalc that
// each have one fault: each must get the verdict it deserves, the check must
// end in its time, and nothing the fixture started may be left running.
#include "../process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class Row> std::string named(const ::testing::TestParamInfo<Row> &info)
{
	return info.param.name;
}

struct Fault {
	const char *name;
	const char *fixture;
	std::vector<std::string> options;
	const char *line;    // the report's line for the case, exactly
	const char *details; // a part of what follows it, or nullptr
};

void PrintTo(const Fault &f, std::ostream *os)
{
	*os << f.name;
}

const std::vector<std::string> square = {"--case", "square"};
const std::vector<std::string> tie = {"--case", "square_area_tie_rounds_up"};

const Fault faults[] = {
    // The same program without a fault passes, at a terminal too: the
    // verdicts below come from the faults alone.
    {"no_fault", "none", {"--case", "square", "--case", "rectangle"}, "pass  rectangle", nullptr},
    {"no_fault_pty",
     "none",
     {"--pty", "--case", "square", "--case", "rectangle"},
     "pass  rectangle",
     nullptr},
    // printf's own exponent has two digits; the line diff shows it.
    {"two_digit_exponent", "two_digit_exponent", tie,
     "FAIL  square_area_tie_rounds_up: wrong output",
     "      +  square area      = 1.22103e+06\\n\n"},
    {"ties_rounded_to_even", "ties_to_even", tie, "FAIL  square_area_tie_rounds_up: wrong output",
     "      +  square area      = 1.22102e+006\\n\n"},
    // Piped, a missing flush changes nothing; at a terminal the prompt is
    // still in the buffer while the program waits.
    {"no_flush_piped", "no_flush", square, "pass  square", nullptr},
    {"no_flush_at_terminal",
     "no_flush",
     {"--pty", "--case", "square"},
     "FAIL  square: prompt not on the screen while the program waits for input",
     "    before line 1 (\"s\\n\") is typed, the screen should show:\n"},
    {"prompt_without_blank", "prompt_without_blank", square, "FAIL  square: wrong output",
     "expected \" \", got \"s\"\n"},
    {"exit_status_1", "exit_status_1", square, "FAIL  square: exit status 1, expected 0", nullptr},
    {"crash", "crash", square,
     "FAIL  square: killed by signal SIGSEGV (Segmentation fault); wrong output", nullptr},
    {"crash_at_terminal",
     "crash",
     {"--pty", "--case", "square"},
     "FAIL  square: killed by signal SIGSEGV (Segmentation fault); wrong output",
     nullptr},
    {"hang",
     "hang",
     {"--timeout", "0.5", "--case", "square"},
     "FAIL  square: timed out after 0.5 s",
     nullptr},
    // Asleep but in no read: the terminal check waits for the time limit.
    {"hang_at_terminal",
     "hang",
     {"--pty", "--timeout", "0.5", "--case", "square"},
     "FAIL  square: timed out after 0.5 s",
     nullptr},
    {"endless_output",
     "endless_output",
     {"--max-output", "4096", "--case", "square"},
     "FAIL  square: wrote more than the 4096 bytes of output allowed",
     nullptr},
    {"endless_output_at_terminal",
     "endless_output",
     {"--pty", "--max-output", "4096", "--case", "square"},
     "FAIL  square: wrote more than the 4096 bytes of output allowed",
     nullptr},
    {"child_left_behind", "child_left_behind", square,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr},
    {"child_left_behind_at_terminal",
     "child_left_behind",
     {"--pty", "--case", "square"},
     "FAIL  square: left a process running after it ended (the checker ended it)",
     nullptr},
    {"stdout_closed", "close_stdout", square, "FAIL  square: wrong output",
     "    actual output (0 bytes):\n"},
    {"stdout_closed_at_terminal",
     "close_stdout",
     {"--pty", "--case", "square"},
     "FAIL  square: prompt not on the screen while the program waits for input (it closed its "
     "standard output)",
     nullptr},
    {"cpu_time_limit",
     "cpu_bound",
     {"--cpu", "1", "--timeout", "10", "--case", "square"},
     "FAIL  square: killed by signal SIGXCPU (CPU time limit exceeded); wrong output",
     nullptr},
    // Out of address space, the allocation throws and the program aborts.
    {"memory_limit",
     "memory_hog",
     {"--memory", "256M", "--case", "square"},
     "FAIL  square: killed by signal SIGABRT (Aborted); wrong output",
     nullptr},
    {"file_size_limit",
     "big_file",
     {"--file-size", "64K", "--case", "square"},
     "FAIL  square: killed by signal SIGXFSZ (File size limit exceeded); wrong output",
     nullptr},
};

std::vector<std::string> words(const std::string &text)
{
	std::vector<std::string> all;
	std::istringstream in(text);
	for (std::string word; in >> word;)
		all.push_back(word);
	return all;
}

std::vector<std::string> checker(std::vector<std::string> options)
{
	std::vector<std::string> argv = {CHECKER, "quadcalc"};
	for (const auto &option : words(CHECKER_OPTIONS))
		argv.push_back(option);
	argv.insert(argv.end(), options.begin(), options.end());
	return argv;
}

class checker_verdict : public ::testing::TestWithParam<Fault> {};

TEST_P(checker_verdict, names_the_fault_and_leaves_nothing_running)
{
	const Fault &f = GetParam();
	std::string pids = std::string("pids-") + f.name;
	static_cast<void>(std::remove(pids.c_str())); // none yet, most often
	setenv("FIXTURE_PIDS", pids.c_str(), 1);
	std::vector<std::string> argv = checker(f.options);
	argv.push_back("--");
	argv.push_back(std::string(FIXTURE_DIR) + "/" + f.fixture);
	// Well past any limit the checker sets for the case: a checker that
	// does not end a hanging case is killed here and fails the test.
	ProcessResult result = run_process(argv, "", 30);
	unsetenv("FIXTURE_PIDS");

	bool passes = std::string_view(f.line).starts_with("pass");
	EXPECT_EQ(result.status, passes ? 0 : 1) << result.out << result.err;
	std::vector<std::string> lines;
	std::istringstream report(result.out);
	for (std::string line; std::getline(report, line);)
		lines.push_back(line);
	EXPECT_NE(std::find(lines.begin(), lines.end(), f.line), lines.end()) << result.out;
	if (f.details) {
		EXPECT_NE(result.out.find(f.details), std::string::npos) << result.out;
	}
	std::string closing = passes ? "passed, 0 failed\n" : "0 passed, 1 failed\n";
	EXPECT_TRUE(result.out.ends_with(closing)) << result.out;
	EXPECT_EQ(result.err, "");

	std::ifstream noted(pids);
	int count = 0;
	for (int pid; noted >> pid; ++count)
		EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH)
		    << "process " << pid << " still runs";
	EXPECT_GT(count, 0) << "the fixture never ran";
}

INSTANTIATE_TEST_SUITE_P(fixtures, checker_verdict, ::testing::ValuesIn(faults), named<Fault>);

// The whole report of one failing case, byte for byte.
TEST(checker_report, shows_escaped_bytes_a_caret_and_a_line_diff)
{
	std::vector<std::string> argv = checker(tie);
	argv.push_back("--");
	argv.push_back(FIXTURE_DIR "/two_digit_exponent");
	ProcessResult result = run_process(argv, "");
	EXPECT_EQ(result.out, R"(FAIL  square_area_tie_rounds_up: wrong output
    first difference at byte 105 (line 4, column 31): expected "0", got "6"
    expected output (108 bytes):
       enter geometric shape type  \n
      s\n
      enter square side  square perimeter = 4420\n
       square area      = 1.22103e+006\n
                                    ^
    actual output (107 bytes):
       enter geometric shape type  \n
      s\n
      enter square side  square perimeter = 4420\n
       square area      = 1.22103e+06\n
                                    ^
    diff of the lines (- expected, + actual):
      @@ 1 line the same
        s\n
        enter square side  square perimeter = 4420\n
      -  square area      = 1.22103e+006\n
      +  square area      = 1.22103e+06\n
0 passed, 1 failed
)");
	EXPECT_EQ(result.status, 1);
}

struct Misuse {
	const char *name;
	std::vector<std::string> argv;
	const char *err; // the first line on standard error
};

void PrintTo(const Misuse &m, std::ostream *os)
{
	*os << m.name;
}

const Misuse misuses[] = {
    {"no_program", {}, "exercise-check: no PROGRAM given"},
    {"unknown_option", {"quadcalc", "--colour"}, "exercise-check: unknown option --colour"},
    {"option_without_value", {"quadcalc", "--timeout"}, "exercise-check: --timeout needs a value"},
    {"timeout_not_a_number",
     {"quadcalc", "--timeout", "soon"},
     "exercise-check: --timeout takes a number of seconds, not \"soon\""},
    {"size_with_unknown_unit",
     {"quadcalc", "--max-output", "4T"},
     "exercise-check: --max-output takes a number, not \"4T\""},
    {"unknown_case",
     {"quadcalc", "--case", "cube"},
     "exercise-check: " DIALOGUE_TABLE_DIR "/quadcalc.json: no case named cube"},
    {"no_table",
     {"cubecalc"},
     "exercise-check: " DIALOGUE_TABLE_DIR "/cubecalc.json: cannot be read: No such file or "
     "directory"},
    {"table_of_another_program",
     {"shapecalc", "--table", DIALOGUE_TABLE_DIR "/quadcalc.json"},
     "exercise-check: " DIALOGUE_TABLE_DIR "/quadcalc.json: the table is for quadcalc, not "
     "shapecalc"},
};

class checker_misuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(checker_misuse, exits_with_2_and_says_why)
{
	std::vector<std::string> argv = {CHECKER};
	argv.insert(argv.end(), GetParam().argv.begin(), GetParam().argv.end());
	ProcessResult result = run_process(argv, "");
	EXPECT_EQ(result.status, 2);
	EXPECT_EQ(result.err.substr(0, result.err.find('\n')), GetParam().err);
	EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(usage, checker_misuse, ::testing::ValuesIn(misuses), named<Misuse>);

TEST(checker_command, that_cannot_start_is_a_failed_case)
{
	for (const char *command : {"./no-such-program", "no-such-program"}) {
		std::vector<std::string> argv = checker(square);
		argv.push_back("--");
		argv.push_back(command);
		ProcessResult result = run_process(argv, "");
		std::string reason =
		    command[0] == '.' ? ": No such file or directory\n" : ": not found in PATH\n";
		EXPECT_EQ(result.out, "FAIL  square: could not start " + std::string(command) +
		                          reason + "0 passed, 1 failed\n");
		EXPECT_EQ(result.status, 1);
	}
}

// Output that our quadcalc writes only after the side is read, written
// before it: the same bytes through a pipe, a different screen.
TEST(checker_terminal, output_before_its_read_is_a_wrong_screen)
{
	const char *early = "printf ' enter geometric shape type  \\n'; read letter;"
	                    "printf 's\\nenter square side  square perimeter = '; read side;"
	                    "printf '20\\n square area      = 25\\n'";
	for (bool pty : {false, true}) {
		std::vector<std::string> argv = checker(square);
		if (pty)
			argv.push_back("--pty");
		argv.insert(argv.end(), {"--", "/bin/sh", "-c", early});
		ProcessResult result = run_process(argv, "");
		std::string first = result.out.substr(0, result.out.find('\n'));
		EXPECT_EQ(first, pty ? "FAIL  square: wrong screen" : "pass  square") << result.out;
		if (pty) {
			EXPECT_NE(result.out.find("before line 2 (\"5\\n\") is typed"),
			          std::string::npos)
			    << result.out;
		}
	}
}

// CI may start the checker with standard input closed.
TEST(checker_command, runs_without_standard_input)
{
	ProcessResult result = run_process(
	    {"/bin/sh", "-c", "exec \"$0\" passmark $1 <&-", CHECKER, CHECKER_OPTIONS}, "");
	EXPECT_TRUE(result.out.ends_with("14 passed, 0 failed\n")) << result.out;
	EXPECT_EQ(result.status, 0);
}

// A grader must not take a lost report for a verdict.
TEST(checker_report, that_cannot_be_written_is_an_io_error)
{
	for (const char *what : {"--case square", "--list"}) {
		ProcessResult result = run_process(
		    {"/bin/sh", "-c", "exec \"$0\" quadcalc $1 >/dev/full", CHECKER, what}, "");
		EXPECT_EQ(result.status, 2) << what;
		EXPECT_EQ(
		    result.err,
		    "exercise-check: standard output: cannot be written: No space left on device\n")
		    << what;
	}
}

TEST(checker_list, names_the_cases_in_order)
{
	ProcessResult result = run_process(
	    {CHECKER, "passmark", "--list", "--case", "negative", "--case", "pass"}, "");
	EXPECT_EQ(result.out, "negative\npass\n");
	EXPECT_EQ(result.status, 0);
}

} // namespace
