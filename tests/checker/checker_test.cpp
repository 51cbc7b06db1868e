// The checker run as a teacher runs it, against versions of quadcalc that
// each have one fault: each must get the verdict it deserves, with its hint
// where the mistake is a common one; the check must end in its time;
// nothing the fixture started may be left running, and nothing it wrote
// left on disk.
#include "../process.h"
#include "found.h"
#include "table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

template <class Row> std::string named(const ::testing::TestParamInfo<Row> &info)
{
	return info.param.name;
}

std::vector<std::string> words(const std::string &text)
{
	std::vector<std::string> all;
	std::istringstream in(text);
	for (std::string word; in >> word;)
		all.push_back(word);
	return all;
}

std::string fixture(const std::string &name)
{
	return std::string(FIXTURE_DIR) + "/" + name;
}

// A directory of the test's own, made afresh and removed after.
class Folder {
public:
	explicit Folder(const std::string &name) : path_(fs::current_path() / ("work-" + name))
	{
		fs::remove_all(path_);
		fs::create_directories(path_);
	}
	~Folder() { fs::remove_all(path_); }
	std::string operator/(const std::string &file) const { return (path_ / file).string(); }
	std::string path() const { return path_.string(); }
	bool empty() const { return fs::is_empty(path_); }

private:
	fs::path path_;
};

// The checker for PROGRAM with the suite's options, its scratch space in
// `scratch`, which must be empty again when it has ended.
std::vector<std::string> checker(const std::string &program, std::vector<std::string> options)
{
	std::vector<std::string> argv = {CHECKER, program};
	for (const auto &option : words(CHECKER_OPTIONS))
		argv.push_back(option);
	argv.insert(argv.end(), options.begin(), options.end());
	return argv;
}

ProcessResult run_checker(const std::vector<std::string> &argv, const Folder &scratch,
                          double time_limit = 60)
{
	setenv("TMPDIR", scratch.path().c_str(), 1);
	ProcessResult result = run_process(argv, "", time_limit);
	unsetenv("TMPDIR");
	EXPECT_TRUE(scratch.empty()) << "the checker left files in its scratch space";
	return result;
}

std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

bool has_line(const std::string &text, const std::string &line)
{
	std::vector<std::string> lines = lines_of(text);
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every process the fixture started has ended: those it noted in the file
// `pids`, which only a fixture run unsandboxed can write, and every one
// that has FIXTURE_PIDS=`pids` in its environment, as the checker passes
// it on (--env).
void expect_all_ended(const std::string &pids, bool must_have_run = true)
{
	std::ifstream noted(pids);
	int count = 0;
	for (int pid; noted >> pid; ++count)
		EXPECT_TRUE(pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
		    << "process " << pid << " still runs";
	for (pid_t pid : processes_with("FIXTURE_PIDS=" + pids))
		ADD_FAILURE() << "process " << pid << " of the fixture still runs";
	if (must_have_run) {
		EXPECT_GT(count, 0) << "the fixture never ran";
	}
}

struct Fault {
	const char *name;
	const char *fixture;
	std::vector<std::string> options;
	const char *line;    // the report's line for the case, exactly
	const char *details; // a part of what follows it, or nullptr
	const char *hint;    // the hint line, exactly, or nullptr for none
};

void PrintTo(const Fault &f, std::ostream *os)
{
	*os << f.name;
}

const std::vector<std::string> square = {"--case", "square"};
const std::vector<std::string> square_pty = {"--pty", "--case", "square"};
const std::vector<std::string> tie = {"--case", "square_area_tie_rounds_up"};

const Fault faults[] = {
    // The same program without a fault passes, at a terminal too: the
    // verdicts below come from the faults alone.
    {"no_fault",
     "none",
     {"--case", "square", "--case", "rectangle"},
     "pass  rectangle",
     nullptr,
     nullptr},
    {"no_fault_pty",
     "none",
     {"--pty", "--case", "square", "--case", "rectangle"},
     "pass  rectangle",
     nullptr,
     nullptr},
    // Python's input() writes its prompt to standard output through a
    // pipe, and to standard error at a terminal, where a person sees it.
    {"python_input_prompt", "quadcalc.py", square, "pass  square", nullptr, nullptr},
#if HAVE_ASAN_FIXTURE
    // Terabytes of address space reserved, little of it held: within the
    // default memory limit, at a terminal too.
    {"built_with_address_sanitizer", "asan", square, "pass  square", nullptr, nullptr},
    {"built_with_address_sanitizer_at_terminal", "asan", square_pty, "pass  square", nullptr,
     nullptr},
#endif
    {"python_input_prompt_at_terminal", "quadcalc.py", square_pty, "pass  square", nullptr,
     nullptr},
    // printf's own exponent has two digits; the line diff shows it.
    {"two_digit_exponent", "two_digit_exponent", tie,
     "FAIL  square_area_tie_rounds_up: wrong output",
     "      +  square area      = 1.22103e+06\\n\n",
     "    hint: the exponent has two digits where three are expected: C's printf writes at "
     "least two, this program always three"},
    {"ties_rounded_to_even", "ties_to_even", tie, "FAIL  square_area_tie_rounds_up: wrong output",
     "      +  square area      = 1.22102e+006\\n\n", nullptr},
    // The first byte that differs is the rounded digit; the exponent is
    // named all the same.
    {"ties_rounded_to_even_and_a_two_digit_exponent", "ties_to_even_two_digit_exponent", tie,
     "FAIL  square_area_tie_rounds_up: wrong output",
     "      +  square area      = 1.22102e+06\\n\n",
     "    hint: the exponent has two digits where three are expected: C's printf writes at "
     "least two, this program always three"},
    // Piped, a missing flush changes nothing; at a terminal the prompt is
    // still in the buffer while the program waits.
    {"no_flush_piped", "no_flush", square, "pass  square", nullptr, nullptr},
    {"no_flush_at_terminal", "no_flush", square_pty,
     "FAIL  square: prompt not on the screen while the program waits for input",
     "    before line 1 (\"s\\n\") is typed, the screen should show:\n",
     "    hint: what the program wrote before it reads is still in its output buffer, or "
     "written only after the read: flush standard output before reading (fflush(stdout) in C, "
     "print(..., flush=True) in Python)"},
    // scanf("%c\n") flushes, and then reads on into the next line before
    // it writes anything: not a flush to blame.
    {"scanf_format_reading_past_the_line", "scanf_newline", square, "pass  square", nullptr,
     nullptr},
    {"scanf_format_reading_past_the_line_at_terminal", "scanf_newline", square_pty,
     "FAIL  square: prompt not on the screen while the program waits for input",
     "    before line 2 (\"5\\n\") is typed, the screen should show:\n",
     "    hint: after line 1 (\"s\\n\") the program wrote nothing and waits for more: a scanf "
     "format that ends in a blank or \\n, as scanf(\"%d\\n\", ...) does, reads on past the end "
     "of the line until something that is no blank is typed, so leave the blank or \\n out; "
     "or, if it did write something, flush standard output before reading (fflush(stdout) in "
     "C, print(..., flush=True) in Python)"},
    {"prompt_without_blank", "prompt_without_blank", square, "FAIL  square: wrong output",
     "expected \" \", got \"s\"\n", "    hint: a blank is missing after \"enter square side\""},
    {"extra_blank", "extra_blank", square, "FAIL  square: wrong output", nullptr,
     "    hint: an extra blank after \"enter square side\""},
    {"crlf_line_ends", "crlf", square, "FAIL  square: wrong output", nullptr,
     "    hint: the lines end with CR LF (\\r\\n) where \\n alone is expected"},
    {"no_final_newline", "no_final_newline", square, "FAIL  square: wrong output", nullptr,
     "    hint: the output lacks its final newline"},
    {"utf8_for_a_byte",
     "utf8_for_byte",
     {"--case", "byte_255_as_letter"},
     "FAIL  byte_255_as_letter: wrong output",
     nullptr,
     "    hint: the byte {\"hex\": \"ff\"} was written as UTF-8 (\"\\u00ff\", a character made "
     "of more bytes): write the byte itself, not a character"},
    // Piped, standard error is not the output; at a terminal it is on the
    // screen as the rest.
    {"prompt_on_standard_error", "prompt_on_stderr", square, "FAIL  square: wrong output", nullptr,
     "    hint: \" enter geometric shape type  \\n\" was written to standard error: the table "
     "expects it on standard output"},
    {"prompt_on_standard_error_at_terminal", "prompt_on_stderr", square_pty, "pass  square",
     nullptr, nullptr},
    // The result that follows the prompt on its line, on standard error.
    {"result_on_standard_error_after_the_prompt", "result_on_stderr", square,
     "FAIL  square: wrong output", nullptr,
     "    hint: \" square perimeter = 20\\n\" was written to standard error: the table expects "
     "it on standard output"},
    {"exit_status_1", "exit_status_1", square, "FAIL  square: exit status 1, expected 0", nullptr,
     nullptr},
    {"crash", "crash", square, "FAIL  square: killed by signal SIGSEGV (Segmentation fault)",
     "    output so far:\n", nullptr},
    {"crash_at_terminal", "crash", square_pty,
     "FAIL  square: killed by signal SIGSEGV (Segmentation fault)", nullptr, nullptr},
    {"division_by_zero",
     "division_by_zero",
     {"--case", "square_zero_side"},
     "FAIL  square_zero_side: killed by signal SIGFPE (an arithmetic error, such as a division "
     "by zero)",
     nullptr,
     "    hint: an integer division or remainder by zero ends a program with SIGFPE: test the "
     "divisor before dividing"},
    {"hang",
     "hang",
     {"--timeout", "0.5", "--case", "square"},
     "FAIL  square: timed out after 0.5 s",
     "    output so far:\n",
     nullptr},
    // Asleep but in no read: the terminal check waits for the time limit.
    {"hang_at_terminal",
     "hang",
     {"--pty", "--timeout", "0.5", "--case", "square"},
     "FAIL  square: timed out after 0.5 s",
     nullptr,
     nullptr},
    // Reading on at the end of its input: at a terminal it waits, and is
    // ended once Ctrl-D has been typed as often as the checker types it;
    // through a pipe each read ends at once, and it spins.
    {"reads_forever",
     "reads_forever",
     {"--cpu", "1", "--case", "square"},
     "FAIL  square: used the 1 s of CPU time allowed (killed by SIGXCPU)",
     "    it had written all of the expected output\n",
     nullptr},
    {"reads_forever_at_terminal", "reads_forever", square_pty,
     "FAIL  square: still waiting for input after all of it was typed, and Ctrl-D 8 times",
     "    it had written all of the expected output\n", nullptr},
    {"endless_output",
     "endless_output",
     {"--max-output", "4096", "--case", "square"},
     "FAIL  square: wrote more than the 4096 bytes of output allowed",
     nullptr,
     nullptr},
    {"endless_output_at_terminal",
     "endless_output",
     {"--pty", "--max-output", "4096", "--case", "square"},
     "FAIL  square: wrote more than the 4096 bytes of output allowed",
     nullptr,
     nullptr},
    // A read retried without clearing its error: standard error is
    // bounded as standard output is.
    {"standard_error_flood", "stderr_flood", square,
     "FAIL  square: wrote more than the 262144 bytes allowed on standard error",
     "    standard error (its first 262144 bytes):\n", nullptr},
    {"standard_error_flood_at_terminal",
     "stderr_flood",
     {"--pty", "--max-output", "4096", "--case", "square"},
     "FAIL  square: wrote more than the 4096 bytes of output allowed",
     nullptr,
     nullptr},
    {"child_left_behind", "child_left_behind", square,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    {"child_left_behind_at_terminal", "child_left_behind", square_pty,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    // Out of the case's process group, even after setsid(): found all the same.
    {"child_in_a_group_of_its_own", "own_group_child", square,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    {"child_in_a_group_of_its_own_at_terminal", "own_group_child", square_pty,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    {"daemon", "daemon", square,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    {"daemon_at_terminal", "daemon", square_pty,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    // In the sandbox, the process that watches over the program is the
    // first of the sandbox's own, which no process in it can signal; what
    // the program leaves is ended all the same.
    {"kills_its_supervisor", "kills_its_parent", square,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    {"kills_its_supervisor_at_terminal", "kills_its_parent", square_pty,
     "FAIL  square: left a process running after it ended (the checker ended it)", nullptr,
     nullptr},
    // Unsandboxed, the program runs as the checker's user, and can kill the
    // process that watches over it; what it leaves is found all the same.
    {"kills_its_supervisor_unsandboxed",
     "kills_its_parent",
     {"--no-sandbox", "--case", "square"},
     "FAIL  square: killed the checker's process that watches over it (the checker ended all "
     "it had started)",
     nullptr,
     nullptr},
    {"kills_its_supervisor_unsandboxed_at_terminal",
     "kills_its_parent",
     {"--no-sandbox", "--pty", "--case", "square"},
     "FAIL  square: killed the checker's process that watches over it (the checker ended all "
     "it had started)",
     nullptr,
     nullptr},
    {"daemon_unsandboxed",
     "daemon",
     {"--no-sandbox", "--case", "square"},
     "FAIL  square: left a process running after it ended (the checker ended it)",
     nullptr,
     nullptr},
    // Through pipes the program has no terminal to write to; at a terminal
    // what it writes to /dev/tty is on the screen.
    {"writes_to_dev_tty", "dev_tty", square, "pass  square", nullptr, nullptr},
    {"writes_to_dev_tty_at_terminal", "dev_tty", square_pty, "FAIL  square: wrong screen",
     "    before line 1 (\"s\\n\") is typed, the screen should show:\n", nullptr},
    {"stdout_closed", "close_stdout", square, "FAIL  square: wrong output",
     "    actual output (0 bytes):\n", nullptr},
    {"stdout_closed_at_terminal", "close_stdout", square_pty,
     "FAIL  square: prompt not on the screen while the program waits for input (it closed its "
     "standard output)",
     nullptr, nullptr},
    {"cpu_time_limit",
     "cpu_bound",
     {"--cpu", "1", "--timeout", "10", "--case", "square"},
     "FAIL  square: used the 1 s of CPU time allowed (killed by SIGXCPU)",
     nullptr,
     nullptr},
    // Memory is what the case's processes hold, counted as they run.
    {"memory_limit",
     "memory_hog",
     {"--memory", "256M", "--case", "square"},
     "FAIL  square: used more than the 256 MiB of memory allowed (the checker ended it)",
     nullptr,
     nullptr},
    {"memory_limit_unsandboxed",
     "memory_hog",
     {"--no-sandbox", "--memory", "256M", "--case", "square"},
     "FAIL  square: used more than the 256 MiB of memory allowed (the checker ended it)",
     nullptr,
     nullptr},
    // The file stopped at the limit is in the case's own directory, which
    // is gone with all in it.
    {"file_size_limit",
     "big_file",
     {"--file-size", "64K", "--case", "square"},
     "FAIL  square: wrote a file larger than the 64 KiB allowed (killed by SIGXFSZ)",
     nullptr,
     nullptr},
};

class checker_verdict : public ::testing::TestWithParam<Fault> {};

TEST_P(checker_verdict, names_the_fault_and_leaves_nothing_behind)
{
	const Fault &f = GetParam();
	std::string fixture = std::string(FIXTURE_DIR) + "/" + f.fixture;
	if (fixture.ends_with(".py") && access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "no /usr/bin/python3";
	Folder scratch(f.name);
	// What the big-file fixture writes must land in the case's own folder,
	// never in the folder the checker runs in; one left by an older
	// checker is no fault of this one.
	fs::remove("fixture-big-file");
	std::string pids = fs::absolute(std::string("pids-") + f.name).string();
	static_cast<void>(std::remove(pids.c_str()));
	setenv("FIXTURE_PIDS", pids.c_str(), 1);
	std::vector<std::string> argv = checker("quadcalc", f.options);
	argv.insert(argv.end(), {"--env", "FIXTURE_PIDS", "--", fixture});
	// Well past any limit the checker sets for the case: a checker that
	// does not end a hanging case is killed here and fails the test.
	ProcessResult result = run_checker(argv, scratch);
	unsetenv("FIXTURE_PIDS");
	bool unsandboxed =
	    std::find(f.options.begin(), f.options.end(), "--no-sandbox") != f.options.end();

	bool passes = std::string_view(f.line).starts_with("pass");
	EXPECT_EQ(result.status, passes ? 0 : 1) << result.out << result.err;
	EXPECT_TRUE(has_line(result.out, f.line)) << result.out;
	if (f.details) {
		EXPECT_NE(result.out.find(f.details), std::string::npos) << result.out;
	}
	if (f.hint) {
		EXPECT_TRUE(has_line(result.out, f.hint)) << result.out;
	} else {
		EXPECT_EQ(result.out.find("hint:"), std::string::npos) << result.out;
	}
	std::string closing = passes ? "passed, 0 failed\n" : "0 passed, 1 failed\n";
	EXPECT_TRUE(result.out.ends_with(closing)) << result.out;
	EXPECT_LT(result.out.size(), 64u << 10) << "a report of " << result.out.size() << " bytes";
	EXPECT_EQ(result.err, "");
	expect_all_ended(pids, unsandboxed);
	EXPECT_FALSE(fs::exists("fixture-big-file"));
	static_cast<void>(std::remove(pids.c_str()));
}

INSTANTIATE_TEST_SUITE_P(fixtures, checker_verdict, ::testing::ValuesIn(faults), named<Fault>);

// The whole report of one failing case, byte for byte.
TEST(checker_report, shows_the_input_escaped_bytes_a_caret_a_line_diff_and_a_hint)
{
	Folder scratch("report");
	std::vector<std::string> argv = checker("quadcalc", tie);
	argv.push_back("--");
	argv.push_back(fixture("two_digit_exponent"));
	ProcessResult result = run_checker(argv, scratch);
	EXPECT_EQ(result.out, R"(FAIL  square_area_tie_rounds_up: wrong output
    why: 1221025 is a tie at the sixth digit and rounds up, not to even.
    input: "s\n1105\n"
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
    hint: the exponent has two digits where three are expected: C's printf writes at least two, this program always three
0 passed, 1 failed
)");
	EXPECT_EQ(result.status, 1);
}

// A mistake made in every case is shown once, and named for the others.
TEST(checker_report, folds_the_same_difference_in_other_cases)
{
	Folder scratch("fold");
	std::vector<std::string> options = {"--case",    "square",          "--case",
	                                    "rectangle", "--case",          "square_negative_side",
	                                    "--case",    "square_zero_side"};
	std::vector<std::string> argv = checker("quadcalc", options);
	argv.insert(argv.end(), {"--", fixture("prompt_without_blank")});
	ProcessResult result = run_checker(argv, scratch);
	std::vector<std::string> lines = lines_of(result.out);
	std::vector<std::string> headlines;
	std::copy_if(lines.begin(), lines.end(), std::back_inserter(headlines),
	             [](const std::string &line) { return !line.starts_with(" "); });
	EXPECT_EQ(headlines,
	          (std::vector<std::string>{
	              "FAIL  square: wrong output", "pass  rectangle",
	              "FAIL  square_negative_side: wrong output (the same hint as square)",
	              "FAIL  square_zero_side: wrong output (the same hint as square)",
	              "1 passed, 3 failed"}))
	    << result.out;
	EXPECT_TRUE(has_line(result.out, "    the same hint in 2 more cases: "
	                                 "square_negative_side, square_zero_side (--verbose shows "
	                                 "each)"))
	    << result.out;
	EXPECT_EQ(
	    std::count(lines.begin(), lines.end(), "    diff of the lines (- expected, + actual):"),
	    1);

	argv.insert(argv.begin() + 2, "--verbose");
	result = run_checker(argv, scratch);
	lines = lines_of(result.out);
	EXPECT_EQ(
	    std::count(lines.begin(), lines.end(), "    diff of the lines (- expected, + actual):"),
	    3)
	    << result.out;
	EXPECT_EQ(result.out.find("the same "), std::string::npos) << result.out;
}

// The same hint in several cases is the same mistake, whatever else their
// differences hold: shown once.
TEST(checker_report, folds_the_same_hint_in_other_cases)
{
	Folder scratch("fold-hint");
	std::vector<std::string> argv =
	    checker("quadcalc", {"--case", "square", "--case", "rectangle", "--case",
	                         "square_negative_side", "--", fixture("crlf")});
	ProcessResult result = run_checker(argv, scratch);
	std::vector<std::string> lines = lines_of(result.out);
	EXPECT_EQ(
	    std::count_if(lines.begin(), lines.end(),
	                  [](const std::string &line) { return line.starts_with("    hint:"); }),
	    1)
	    << result.out;
	EXPECT_TRUE(has_line(result.out, "    the same hint in 2 more cases: rectangle, "
	                                 "square_negative_side (--verbose shows each)"))
	    << result.out;
	EXPECT_TRUE(has_line(result.out, "FAIL  rectangle: wrong output (the same hint as square)"))
	    << result.out;
}

struct Misuse {
	const char *name;
	std::vector<std::string> argv;
	const char *err; // standard error, exactly, or its first line for usage errors
};

void PrintTo(const Misuse &m, std::ostream *os)
{
	*os << m.name;
}

const Misuse misuses[] = {
    {"no_program", {}, "exercise-check: no PROGRAM given"},
    {"unknown_option", {"quadcalc", "--colour"}, "exercise-check: unknown option --colour"},
    {"unknown_short_option", {"quadcalc", "-x"}, "exercise-check: unknown option -x"},
    {"option_without_value", {"quadcalc", "--timeout"}, "exercise-check: --timeout needs a value"},
    {"timeout_not_a_number",
     {"quadcalc", "--timeout=soon"},
     "exercise-check: --timeout takes a number of seconds from 0.5 to 1000000, not \"soon\""},
    // So short that a correct program's start may outlast it.
    {"timeout_too_short",
     {"quadcalc", "--timeout", "0.001"},
     "exercise-check: --timeout takes a number of seconds from 0.5 to 1000000, not \"0.001\""},
    {"size_with_unknown_unit",
     {"quadcalc", "--max-output", "4T"},
     "exercise-check: --max-output takes a number, not \"4T\""},
    {"jobs_not_a_number",
     {"quadcalc", "-jx"},
     "exercise-check: -j takes a whole number from 0 to 1024, not \"x\""},
    {"record_turns_without_a_table",
     {"quadcalc", "--record-turns"},
     "exercise-check: --record-turns writes into a table of one's own: give it as --table FILE"},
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
    // A command that cannot run is one error, not a failure of each case.
    // Looked up where the cases find their commands, whatever the
    // checker's own PATH holds.
    {"command_not_in_path",
     {"quadcalc", "--", "no-such-program"},
     "exercise-check: no-such-program: command not found (not in /usr/local/bin:/usr/bin:/bin, "
     "the cases' PATH)"},
    {"command_not_in_path_unsandboxed",
     {"quadcalc", "--no-sandbox", "--", "no-such-program"},
     "exercise-check: no-such-program: command not found (not in PATH)"},
    {"env_with_a_value",
     {"quadcalc", "--env", "TOKEN=secret"},
     "exercise-check: --env takes the name of a variable, not \"TOKEN=secret\""},
    {"disk_of_nothing",
     {"quadcalc", "--disk", "0"},
     "exercise-check: --disk takes a number of bytes above 0"},
    {"command_not_there",
     {"quadcalc", "./no-such-program"},
     "exercise-check: ./no-such-program: No such file or directory"},
    {"command_a_directory", {"quadcalc", "--", "/"}, "exercise-check: /: is a directory"},
    // Before the first case runs, not after the last.
    {"results_folder_missing",
     {"quadcalc", "--json", "/nonexistent/r.json"},
     "exercise-check: /nonexistent/r.json: cannot be written: No such file or directory"},
    {"junit_folder_missing",
     {"quadcalc", "--junit", "/nonexistent/r.xml"},
     "exercise-check: /nonexistent/r.xml: cannot be written: No such file or directory"},
    {"command_not_executable",
     {"quadcalc", "--", DIALOGUE_TABLE_DIR "/quadcalc.json"},
     "exercise-check: " DIALOGUE_TABLE_DIR
     "/quadcalc.json: not executable (chmod +x " DIALOGUE_TABLE_DIR
     "/quadcalc.json, or name its interpreter first, as in python3 " DIALOGUE_TABLE_DIR
     "/quadcalc.json)"},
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

// A script saved with Windows line ends names an interpreter whose name
// ends in a carriage return, which exists nowhere.
TEST(checker_command, whose_script_line_ends_in_cr_is_one_error_with_a_hint)
{
	Folder work("cr-script");
	std::string script = work / "quadcalc.sh";
	std::ofstream(script) << "#!/bin/sh\r\necho hello\r\n";
	fs::permissions(script, fs::perms::owner_all);
	std::string results = work / "results.json";
	ProcessResult result = run_process({CHECKER, "quadcalc", "--json", results, script}, "");
	std::string why =
	    script + ": its #! line ends with a carriage return (\\r), so the system looks for "
	             "an interpreter whose name ends in one: the file has Windows line ends; "
	             "convert it with dos2unix, or sed -i 's/\\r$//'";
	EXPECT_EQ(result.err, "exercise-check: " + why + "\n");
	EXPECT_EQ(result.status, 2);
	EXPECT_EQ(result.out, "");
	// The grader shows 0 and why, not nothing.
	nlohmann::json expected = {
	    {"score", 0},
	    {"max_score", dialogue::read_table(DIALOGUE_TABLE_DIR "/quadcalc.json").cases.size()},
	    {"execution_time", 0},
	    {"output", "exercise-check: " + why},
	    {"tests", nlohmann::json::array()}};
	EXPECT_EQ(nlohmann::json::parse(read_all(results)), expected);
}

// A command line the checker cannot take still leaves results, wherever
// --json stands in it.
TEST(checker_json, is_written_for_a_usage_error)
{
	Folder work("json-usage");
	std::string results = work / "results.json";
	for (const auto &argv : std::vector<std::vector<std::string>>{
	         {CHECKER, "quadcalc", "--timeout", "soon", "--json", results},
	         {CHECKER, "--json=" + results, "quadcalc", "--timeout=soon"}}) {
		fs::remove(results);
		ProcessResult result = run_process(argv, "");
		EXPECT_EQ(result.status, 2);
		EXPECT_EQ(nlohmann::json::parse(read_all(results)),
		          nlohmann::json::parse(R"({"score": 0, "execution_time": 0,
		            "output": "exercise-check: --timeout takes a number of seconds from 0.5 to 1000000, not \"soon\"",
		            "tests": []})"));
	}
}

// A file that cannot be run only by exec, as a program for another
// machine, fails each case: all the same difference.
TEST(checker_command, that_exec_refuses_is_a_failed_case)
{
	Folder scratch("exec-refused"), work("exec-refused-command");
	std::string command = work / "a.out";
	std::ofstream(command) << "\x01\x02\x03 no program";
	fs::permissions(command,
	                fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
	ProcessResult result = run_checker(
	    checker("quadcalc", {"--case", "square", "--case", "rectangle", command}), scratch);
	EXPECT_EQ(result.out, "FAIL  square: could not start " + command +
	                          ": Exec format error\n    input: \"s\\n5\\n\"\n"
	                          "    the same difference in 1 more case: rectangle (--verbose "
	                          "shows each)\n"
	                          "FAIL  rectangle: could not start " +
	                          command +
	                          ": Exec format error (the same difference as square)\n"
	                          "0 passed, 2 failed\n");
	EXPECT_EQ(result.status, 1);
}

// The usual forms: -j4, --timeout=2, options after PROGRAM and the
// command's own options left to it.
TEST(checker_options, take_the_usual_forms)
{
	Folder scratch("options");
	ProcessResult result =
	    run_checker({CHECKER, "-j2", "quadcalc", "--timeout=5", "--case=square", "-v",
	                 "/bin/sh", "-c", "exec \"$0\"", fixture("none")},
	                scratch);
	EXPECT_EQ(result.out, "pass  square\n1 passed, 0 failed\n");
	EXPECT_EQ(result.status, 0) << result.err;
}

// Output that our quadcalc writes only after the side is read, written
// before it: the same bytes through a pipe, a different screen.
TEST(checker_terminal, output_before_its_read_is_a_wrong_screen)
{
	Folder scratch("early");
	const char *early = "printf ' enter geometric shape type  \\n'; read letter;"
	                    "printf 's\\nenter square side  square perimeter = '; read side;"
	                    "printf '20\\n square area      = 25\\n'";
	for (bool pty : {false, true}) {
		std::vector<std::string> argv = checker("quadcalc", square);
		if (pty)
			argv.push_back("--pty");
		argv.insert(argv.end(), {"--", "/bin/sh", "-c", early});
		ProcessResult result = run_checker(argv, scratch);
		std::string first = result.out.substr(0, result.out.find('\n'));
		EXPECT_EQ(first, pty ? "FAIL  square: wrong screen" : "pass  square") << result.out;
		if (pty) {
			EXPECT_NE(result.out.find("before line 2 (\"5\\n\") is typed"),
			          std::string::npos)
			    << result.out;
		}
	}
}

std::string table_text(const std::string &program, const std::string &cases)
{
	return "{\"program\": \"" + program + "\", \"cases\": [" + cases + "]}\n";
}

// Without turns in the table, our own program shows where the lines are
// typed; a run of it that fails the table is the table's fault, or the
// program's, and no verdict on the command.
TEST(checker_terminal, holds_the_reference_run_to_the_table)
{
	Folder scratch("reference"), work("reference-table");
	std::string table = work / "quadcalc.json";
	std::ofstream(table) << table_text(
	    "quadcalc",
	    R"({"name": "ok", "input": "r 3 4", "output": [" enter geometric shape type  \n",
	    "r\nenter recatngle side1 and side2  recatngle perimeter = 14\n",
	    " recatngle area      = 12\n"]},
	    {"name": "wrong", "input": "s\n5\n", "output": "no such thing\n"})");
	ProcessResult result = run_checker(
	    checker("quadcalc", {"--pty", "--table", table, "--", fixture("none")}), scratch);
	EXPECT_EQ(result.status, 2);
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.err, "exercise-check: our own quadcalc (" PROGRAM_DIR
	                      "/quadcalc) fails case wrong at a terminal: wrong output; the table "
	                      "or the program is wrong\n");

	result = run_checker(
	    checker("quadcalc", {"--pty", "--table", table, "--case", "ok", "--", fixture("none")}),
	    scratch);
	EXPECT_EQ(result.out, "pass  ok\n1 passed, 0 failed\n") << result.err;
}

// A table for a program that is not ours runs the command and nothing
// else, whatever is in PATH under the program's name.
TEST(checker_terminal, never_runs_an_unrelated_program_of_the_same_name)
{
	Folder scratch("unrelated"), work("unrelated-bin");
	std::string marker = work / "ran";
	std::string impostor = work / "sum";
	std::ofstream(impostor) << "#!/bin/sh\ntouch " + marker + "\n";
	fs::permissions(impostor, fs::perms::owner_all);
	std::string table = work / "sum.json";
	std::ofstream(table) << table_text(
	    "sum", R"({"name": "two", "input": "2\n3\n", "output": "a = b = 5\n"})");
	std::string path = work.path() + ":" + std::getenv("PATH");
	setenv("PATH", path.c_str(), 1);
	ProcessResult result = run_checker(
	    checker("sum", {"--pty", "--table", table, "/bin/sh", "-c",
	                    "printf 'a = '; read a; printf 'b = '; read b; echo $((a+b))"}),
	    scratch);
	ProcessResult alone = run_process({CHECKER, "sum", "--table", table}, "");
	unsetenv("PATH");
	setenv("PATH", path.substr(path.find(':') + 1).c_str(), 1);
	EXPECT_EQ(result.out, "pass  two\n1 passed, 0 failed\n");
	EXPECT_EQ(result.err,
	          "exercise-check: " + table +
	              ": 1 of 1 cases have no \"turns\": for those, only the output and the exit "
	              "status are checked at the terminal (--record-turns writes them)\n");
	EXPECT_EQ(alone.err, "exercise-check: sum: not one of the checker's own programs: name the "
	                     "command to check after the options\n");
	EXPECT_EQ(alone.status, 2);
	EXPECT_FALSE(fs::exists(marker));
}

// --record-turns writes where the command waits for each line; our own
// quadcalc's are those in its table.
TEST(checker_terminal, records_the_turns_a_table_of_ones_own_needs)
{
	Folder scratch("record"), work("record-table");
	std::string table = work / "quadcalc.json";
	std::ofstream(table) << table_text("quadcalc", R"(
    {"name": "square", "input": "s\n5\n", "output": [" enter geometric shape type  \n", "s\n",
      "enter square side  square perimeter = 20\n", " square area      = 25\n"]},
    {"name": "empty_input", "input": "", "output": [" enter geometric shape type  \n", {"hex": "ff"}, "\n",
      "enter recatngle side1 and side2  recatngle perimeter = 0\n", " recatngle area      = 0\n"]})");
	ProcessResult result =
	    run_checker(checker("quadcalc", {"--table", table, "--record-turns"}), scratch);
	EXPECT_EQ(result.out, "recorded the turns of 2 cases in " + table + "\n") << result.err;
	EXPECT_EQ(result.status, 0);
	std::string text = read_all(table);
	EXPECT_NE(text.find("\" square area      = 25\\n\"], \"turns\": [30, 50]}"),
	          std::string::npos)
	    << text;
	EXPECT_NE(text.find("\" recatngle area      = 0\\n\"], \"turns\": [30]}"),
	          std::string::npos)
	    << text;
	// With them, --pty needs our program no more.
	result = run_checker(checker("quadcalc", {"--pty", "--table", table, fixture("no_flush")}),
	                     scratch);
	EXPECT_TRUE(has_line(result.out, "FAIL  square: prompt not on the screen while the program "
	                                 "waits for input"))
	    << result.out;

	// A command that fails a case gets nothing written.
	std::string before = read_all(table);
	result = run_checker(checker("quadcalc", {"--table", table, "--record-turns", "--",
	                                          fixture("prompt_without_blank")}),
	                     scratch);
	EXPECT_EQ(result.status, 2);
	EXPECT_EQ(result.err, "exercise-check: square: wrong output\nexercise-check: " + table +
	                          ": no turns written, since the command fails these cases at a "
	                          "terminal\n");
	EXPECT_EQ(read_all(table), before);
}

// The results as an autograder reads them, points and all.
TEST(checker_json, gives_each_case_its_score_status_and_output)
{
	Folder scratch("json"), work("json-table");
	std::string table = work / "quadcalc.json";
	std::ofstream(table) << table_text("quadcalc", R"(
    {"name": "square", "points": 2, "input": "s\n5\n", "output": [" enter geometric shape type  \n",
      "s\n", "enter square side  square perimeter = 20\n", " square area      = 25\n"]},
    {"name": "rectangle", "points": 0.5, "input": "r 3 4", "output": [
      " enter geometric shape type  \n", "r\n",
      "enter recatngle side1 and side2  recatngle perimeter = 14\n", " recatngle area      = 12\n"]},
    {"name": "wrong", "input": "", "output": "x\n"})");
	std::string results = work / "results.json";
	ProcessResult result = run_checker(
	    checker("quadcalc", {"--table", table, "--json", results, "--", fixture("none")}),
	    scratch);
	EXPECT_EQ(result.status, 1);
	EXPECT_TRUE(result.out.ends_with("2 passed, 1 failed; score 2.5 of 3.5\n")) << result.out;
	nlohmann::json json = nlohmann::json::parse(read_all(results));
	EXPECT_EQ(json["score"], 2.5);
	EXPECT_EQ(json["max_score"], 3.5);
	EXPECT_EQ(json["output"], "2 passed, 1 failed; score 2.5 of 3.5");
	ASSERT_EQ(json["tests"].size(), 3u);
	EXPECT_EQ(json["tests"][0],
	          nlohmann::json::parse(R"({"name": "square", "score": 2, "max_score": 2,
	                                   "status": "passed", "output": "", "visibility": "visible"})"));
	EXPECT_EQ(json["tests"][1]["score"], 0.5);
	const nlohmann::json &wrong = json["tests"][2];
	EXPECT_EQ(wrong["name"], "wrong");
	EXPECT_EQ(wrong["score"], 0);
	EXPECT_EQ(wrong["max_score"], 1);
	EXPECT_EQ(wrong["status"], "failed");
	EXPECT_TRUE(wrong["output"].get<std::string>().starts_with(
	    "wrong output\ninput: \"\"\nfirst difference at byte 0"))
	    << wrong["output"];
}

// A case named twice is run, and counted, once.
TEST(checker_json, counts_a_case_named_twice_once)
{
	Folder scratch("json-twice"), work("json-twice-results");
	std::string results = work / "results.json";
	ProcessResult result = run_checker(
	    checker("quadcalc", {"--case", "square", "--case", "square", "--json", results}),
	    scratch);
	EXPECT_EQ(result.out, "pass  square\n1 passed, 0 failed\n");
	nlohmann::json json = nlohmann::json::parse(read_all(results));
	EXPECT_EQ(json["max_score"], 1);
	EXPECT_EQ(json["tests"].size(), 1u);
}

// Each way of comparing lets its differences go and counts the others, and
// the report says which judged a failure.  The table is checked against
// `cat`, which writes its input: each case's input is what it writes.
TEST(checker_compare, lets_go_what_the_case_says_and_counts_the_rest)
{
	Folder scratch("compare"), work("compare-table");
	std::string table = work / "echoes.json";
	std::ofstream(table) << table_text("echoes", R"(
    {"name": "line_ends_let_go", "compare": "line-ends", "input": "a  \nb\n\n", "output": "a\nb\n"},
    {"name": "line_ends_counted", "compare": "line-ends", "input": "a\nc\n", "output": "a\nb\n"},
    {"name": "case_let_go", "compare": "case", "input": "PASS\n", "output": "Pass\n"},
    {"name": "case_counted", "compare": "case", "input": "PAS\n", "output": "Pass\n"},
    {"name": "whitespace_let_go", "compare": "whitespace", "input": "a \t b\n", "output": "a b\n"},
    {"name": "whitespace_counted", "compare": "whitespace", "input": "ab\n", "output": "a b\n"},
    {"name": "numbers_let_go", "compare": "numbers", "tolerance": {"absolute": 0.01},
     "input": "F = 98.60000000000001\n", "output": "F = 98.6\n"},
    {"name": "numbers_counted", "compare": "numbers", "tolerance": {"absolute": 0.01},
     "input": "x\nF = 98.7\n", "output": "x\nF = 98.6\n"},
    {"name": "modes_combined", "compare": ["line-ends", "case"], "input": "PASS  \n",
     "output": "Pass\n"},
    {"name": "exact_counts_all", "input": "y", "output": "x"})");
	ProcessResult result = run_checker(
	    checker("echoes", {"--table", table, "-v", "--", "/bin/sh", "-c", "exec cat"}),
	    scratch);
	std::vector<std::string> lines = lines_of(result.out), headlines;
	std::copy_if(lines.begin(), lines.end(), std::back_inserter(headlines),
	             [](const std::string &line) { return !line.starts_with(" "); });
	EXPECT_EQ(
	    headlines,
	    (std::vector<std::string>{
	        "pass  line_ends_let_go",
	        "FAIL  line_ends_counted: wrong output (compared by \"line-ends\")",
	        "pass  case_let_go", "FAIL  case_counted: wrong output (compared by \"case\")",
	        "pass  whitespace_let_go",
	        "FAIL  whitespace_counted: wrong output (compared by \"whitespace\")",
	        "pass  numbers_let_go",
	        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
	        "FAIL  numbers_counted: wrong output (compared by \"numbers\" within absolute "
	        "0.01)",
	        "pass  modes_combined", "FAIL  exact_counts_all: wrong output",
	        "5 passed, 5 failed"}))
	    << result.out;
	// The exact bytes, around the difference that counts in each.
	EXPECT_NE(
	    result.out.find("    first difference that counts at byte 6 (line 2, column 5), in "
	                    "the actual output at byte 6 (line 2, column 5): expected \"98.6\", "
	                    "got \"98.7\"\n"
	                    "    expected output (11 bytes):\n"
	                    "      x\\n\n"
	                    "      F = 98.6\\n\n"
	                    "          ^\n"),
	    std::string::npos)
	    << result.out;
	EXPECT_NE(result.out.find("    expected output (1 byte):\n"), std::string::npos)
	    << result.out;
	EXPECT_EQ(result.status, 1);
}

// A hidden case shows its name, points and verdict in every report of a
// student's, and never its input, output or difference; --json gives
// each case's visibility, and --show-hidden the teacher all of it.
TEST(checker_visibility, keeps_a_hidden_cases_details_from_every_report)
{
	Folder scratch("visibility"), work("visibility-table");
	std::string table = work / "echoes.json";
	std::ofstream(table) << table_text("echoes", R"(
    {"name": "shown", "input": "visible input\n", "output": "visible output\n"},
    {"name": "secret", "points": 2, "visibility": "hidden", "input": "secret input\n",
     "output": "secret output\n"},
    {"name": "later", "visibility": "after_due_date", "input": "later\n", "output": "later\n"})");
	std::string junit = work / "r.xml", results = work / "r.json";
	std::vector<std::string> cat = {"--", "/bin/sh", "-c", "exec cat"};
	auto run = [&](std::vector<std::string> options) {
		options.insert(options.begin(),
		               {"--table", table, "--junit", junit, "--json", results});
		options.insert(options.end(), cat.begin(), cat.end());
		return run_checker(checker("echoes", options), scratch);
	};
	for (bool tap : {false, true}) {
		ProcessResult result =
		    run(tap ? std::vector<std::string>{"--tap"} : std::vector<std::string>{});
		EXPECT_EQ(result.status, 1);
		std::string xml = read_all(junit), json_text = read_all(results);
		for (const std::string *report : {&result.out, &xml, &json_text})
			for (const char *secret : {"secret input", "secret output", "secret\\n",
			                           "first difference at byte 7"})
				EXPECT_EQ(report->find(secret), std::string::npos)
				    << secret << " in " << *report;
		if (tap) {
			EXPECT_TRUE(has_line(result.out,
			                     "not ok 2 - secret (hidden, 2 points): wrong output"))
			    << result.out;
			EXPECT_TRUE(has_line(result.out,
			                     "ok 3 - later (hidden until the due date, 1 point)"))
			    << result.out;
			EXPECT_TRUE(result.out.find("wrong output\nok 3") != std::string::npos)
			    << result.out;
		} else {
			EXPECT_NE(
			    result.out.find("FAIL  secret (hidden, 2 points): wrong output\n"
			                    "pass  later (hidden until the due date, 1 point)\n"
			                    "1 passed, 2 failed; score 1 of 4\n"),
			    std::string::npos)
			    << result.out;
		}
		EXPECT_NE(
		    xml.find("<failure type=\"wrong_output\" message=\"wrong output\">hidden, 2 "
		             "points\n(a hidden case: its input, output and difference are not "
		             "shown)\n</failure>"),
		    std::string::npos)
		    << xml;
		nlohmann::json json = nlohmann::json::parse(json_text);
		EXPECT_EQ(json["tests"][0]["visibility"], "visible");
		EXPECT_EQ(json["tests"][1]["visibility"], "hidden");
		EXPECT_EQ(json["tests"][1]["output"],
		          "wrong output\n(a hidden case: its input, output "
		          "and difference are not shown)\n");
		EXPECT_EQ(json["tests"][2]["visibility"], "after_due_date");
		EXPECT_EQ(json["output"], "1 passed, 2 failed; score 1 of 4");
	}
	ProcessResult result = run({"--show-hidden"});
	EXPECT_NE(
	    result.out.find("FAIL  secret (hidden, 2 points): wrong output\n    input: \"secret "
	                    "input\\n\"\n"),
	    std::string::npos)
	    << result.out;
	for (const std::string &report : {read_all(junit), read_all(results)})
		EXPECT_NE(report.find("secret input"), std::string::npos) << report;
}

// A process started with its standard output and standard error on a pipe
// to the test, and maybe a terminal of its own as its controlling one.
class Started {
public:
	Started(const std::vector<std::string> &argv, int terminal = -1)
	{
		int out[2];
		if (pipe(out) != 0)
			return;
		pid_ = fork();
		if (pid_ == 0) {
			if (terminal >= 0) {
				setsid();
				ioctl(terminal, TIOCSCTTY, 0);
				dup2(terminal, 0);
			}
			dup2(out[1], 1);
			dup2(out[1], 2);
			std::vector<char *> args;
			args.reserve(argv.size() + 1);
			for (const auto &arg : argv)
				args.push_back(const_cast<char *>(arg.c_str()));
			args.push_back(nullptr);
			execv(args[0], args.data());
			_exit(127);
		}
		close(out[1]);
		out_ = out[0];
	}
	~Started()
	{
		if (out_ >= 0)
			close(out_);
	}
	pid_t pid() const { return pid_; }
	// Waits for the end, reading all it wrote.
	int wait(std::string &text)
	{
		char buffer[4096];
		for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;)
			text.append(buffer, static_cast<std::size_t>(n));
		int status = 0;
		waitpid(pid_, &status, 0);
		return status;
	}

private:
	pid_t pid_ = -1;
	int out_ = -1;
};

// Escape bytes a program writes to /dev/tty reach no one's screen.
TEST(checker_terminal, of_the_teacher_is_out_of_a_piped_programs_reach)
{
	Folder scratch("teacher-tty");
	int master = -1, slave = -1;
	ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
	setenv("TMPDIR", scratch.path().c_str(), 1);
	std::vector<std::string> argv = checker("quadcalc", square);
	argv.insert(argv.end(), {"--", fixture("dev_tty")});
	Started run(argv, slave);
	unsetenv("TMPDIR");
	close(slave);
	std::string report;
	int status = run.wait(report);
	std::string screen;
	fcntl(master, F_SETFL, O_NONBLOCK);
	char buffer[4096];
	for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
		screen.append(buffer, static_cast<std::size_t>(n));
	close(master);
	EXPECT_EQ(report, "pass  square\n1 passed, 0 failed\n");
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(screen, "");
}

struct Stop {
	const char *name;
	int signal;
};

void PrintTo(const Stop &s, std::ostream *os)
{
	*os << s.name;
}

class checker_stopped : public ::testing::TestWithParam<Stop> {};

// Told to stop mid-run, the checker ends every running case, reports the
// cases done and not, and ends by the same signal.
TEST_P(checker_stopped, ends_every_case_and_says_so)
{
	Folder scratch(std::string("stopped-") + GetParam().name);
	std::string pids = fs::absolute(std::string("pids-stopped-") + GetParam().name).string();
	static_cast<void>(std::remove(pids.c_str()));
	setenv("FIXTURE_PIDS", pids.c_str(), 1);
	setenv("TMPDIR", scratch.path().c_str(), 1);
	std::string results = scratch / "results.json";
	Started run({CHECKER, "quadcalc", "-j", "2", "--timeout", "60", "--case", "square",
	             "--case", "rectangle", "--case", "empty_input", "--env", "FIXTURE_PIDS",
	             "--json", results, fixture("hang")});
	unsetenv("TMPDIR");
	unsetenv("FIXTURE_PIDS");
	// Both running cases have started their programs; the checker, bwrap
	// and the keepers have the same environment.
	for (int tries = 0; tries < 3000; ++tries) {
		std::vector<pid_t> started = processes_with("FIXTURE_PIDS=" + pids);
		if (std::count_if(started.begin(), started.end(), [](pid_t pid) {
			    return read_all("/proc/" + std::to_string(pid) + "/cmdline")
			        .starts_with(fixture("hang") + '\0');
		    }) == 2)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// Never -1, which would signal every process there is.
	ASSERT_GT(run.pid(), 0);
	kill(run.pid(), GetParam().signal);
	std::string report;
	int status = run.wait(report);
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
	std::string name = std::string("SIG") + sigabbrev_np(GetParam().signal);
	EXPECT_EQ(report, "----  square: not run: the check was interrupted\n"
	                  "----  rectangle: not run: the check was interrupted\n"
	                  "----  empty_input: not run: the check was interrupted\n"
	                  "interrupted by " +
	                      name + ": 0 passed, 0 failed, 3 not run\n");
	expect_all_ended(pids, false);
	// The results so far, which say why there are no more.
	nlohmann::json json = nlohmann::json::parse(read_all(results));
	EXPECT_EQ(json["score"], 0);
	EXPECT_EQ(json["max_score"], 3);
	EXPECT_EQ(json["output"], "interrupted by " + name + ": 0 passed, 0 failed, 3 not run");
	ASSERT_EQ(json["tests"].size(), 3u);
	for (const auto &test : json["tests"]) {
		EXPECT_EQ(test["status"], "failed");
		EXPECT_EQ(test["output"], "not run: the check was interrupted\n");
	}
	fs::remove(results);
	EXPECT_TRUE(scratch.empty());
	static_cast<void>(std::remove(pids.c_str()));
}

const Stop stops[] = {{"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(signals, checker_stopped, ::testing::ValuesIn(stops), named<Stop>);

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

// Killed before it could end, the checker has already said so where its
// results go: here while it waits to read its table.
TEST(checker_json, says_it_did_not_finish_until_it_has)
{
	Folder work("json-killed");
	std::string results = work / "results.json", table = work / "table.json";
	ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
	Started run({CHECKER, "quadcalc", "--table", table, "--json", results});
	std::string text;
	for (int tries = 0; tries < 3000 && !text.ends_with("}\n"); ++tries) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		text = read_all(results);
	}
	ASSERT_GT(run.pid(), 0);
	kill(run.pid(), SIGKILL);
	std::string report;
	run.wait(report);
	EXPECT_EQ(nlohmann::json::parse(read_all(results)),
	          nlohmann::json::parse(R"({"score": 0, "execution_time": 0,
	            "output": "exercise-check was stopped before it wrote its results", "tests": []})"));
}

} // namespace
