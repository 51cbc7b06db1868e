// How every program ends when its standard streams let it down: output that
// cannot be written (a full device, a closed descriptor, a file that reaches
// its size limit, a reader that goes away) and input that is closed or
// empty.  Lost output ends the run with status 1 and one line on standard
// error, except that with SIGPIPE at its default a reader that goes away
// ends it silently by that signal; input that is missing reads as the end of
// the input.
#include "../process.h"
#include "child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// One run whose output the faults interfere with.  The reader of the output
// reads the first byte after `first` has been typed and then leaves; the
// program must still have output to write after `rest` is typed.
struct Script {
	const char *program;
	const char *name;
	std::string_view first;
	std::string_view rest;
	// The whole output, or the beginning of an endless one.
	std::string_view output;
	// Writes until it is stopped.
	bool endless = false;
	// All the output is written in the last write of the run, so a reader
	// that leaves after the first byte has lost nothing.
	bool written_at_end = false;
};

#define FACTORIAL(n, product) "  factorial of " #n " = " product "\n"
#define F0 FACTORIAL(0, "         1")

const Script scripts[] = {
    {"quadcalc", "square", "", "s\n5\n",
     " enter geometric shape type  \ns\nenter square side  square perimeter = 20\n"
     " square area      = 25\n"},
    {"shapecalc", "circle", "", "c\n5\n",
     " enter geometric shape type  \nc\nenter circle radius :  circle perimeter  = 31.4\n"
     " circle area           = 78.5\n"},
    // The result is the last thing written, with no line end: only the
    // final flush as the program ends can fail.
    {"shapecalc", "triangle", "", "t\n3 5\n",
     " enter geometric shape type  \nt\nenter triangle height and base : 7"},
    {"factable", "table", "5\n", "6 7 8 9 10 11 12 13 0\n",
     FACTORIAL(5, "       120") FACTORIAL(6, "       720") FACTORIAL(7, "      5040")
         FACTORIAL(8, "     40320") FACTORIAL(9, "    362880") FACTORIAL(10, "   3628800")
             FACTORIAL(11, "  39916800") FACTORIAL(12, " 479001600") FACTORIAL(13, "1932053504")
                 FACTORIAL(0, "         1")},
    // Ends the process at once from inside the main routine.
    {"gradecheck", "good_student", "", "70 1\n",
     "student grade and attempt \n good student   passed in attempt  1  and his grade is  70\n"},
    {"gradecheck", "pass", "", "59 1\n", "student grade and attempt \nPass \n"},
    // Returns 0 of its own on every path.
    {"arithcalc", "product", "", "*\n6\n7\n",
     "  enter the mathematical operation  : \n enter values now :  \n42\n"},
    {"passmark", "pass", "", "70\n", "student grade = Pass \n successful = 1\n"},
    // Writes for as long as it may: the largest limit.
    {"countup", "endless", "2147483647\n", "",
     "counter =   1\ncounter =   2\ncounter =   3\ncounter =   4\ncounter =   5\n", true},
    // The lines end with bare newlines: all of them go out as it ends.
    {"countup", "short", "3\n", "", "counter =   1\ncounter =   2\ncounter =   3\n", false, true},
};

// What each program writes when its input is empty from the start.
const std::pair<const char *, std::string_view> empty_input_outputs[] = {
    {"quadcalc", " enter geometric shape type  \n\xff\nenter recatngle side1 and side2  "
                 "recatngle perimeter = 0\n recatngle area      = 0\n"},
    {"shapecalc", " enter geometric shape type  \n\xff\n unrecognized shape \n"},
    {"factable", F0 F0 F0 F0 F0 F0 F0 F0 F0 F0},
    {"gradecheck", "student grade and attempt \nPass \n"},
    {"arithcalc", "  enter the mathematical operation  : \n enter values now :  \n"
                  "undefined operation \n"},
    {"passmark", "student grade =  successful = 1\n"},
    {"countup", ""},
};

enum class Fault {
	output_to_dev_full,
	output_closed,
	output_file_fills_midway,
	reader_leaves,
	reader_leaves_sigpipe_ignored,
	input_closed,
	input_empty_pipe,
	input_dev_null,
};

constexpr std::pair<Fault, const char *> fault_names[] = {
    {Fault::output_to_dev_full, "output_to_dev_full"},
    {Fault::output_closed, "output_closed"},
    {Fault::output_file_fills_midway, "output_file_fills_midway"},
    {Fault::reader_leaves, "reader_leaves"},
    {Fault::reader_leaves_sigpipe_ignored, "reader_leaves_sigpipe_ignored"},
    {Fault::input_closed, "input_closed"},
    {Fault::input_empty_pipe, "input_empty_pipe"},
    {Fault::input_dev_null, "input_dev_null"},
};

bool is_input_fault(Fault fault)
{
	return fault >= Fault::input_closed;
}

struct FaultCase {
	const Script *run;
	Fault fault;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.run->program << ' ' << c.run->name;
}

std::string case_name(const ::testing::TestParamInfo<FaultCase> &info)
{
	std::string name = std::string(info.param.run->program) + "_";
	if (!is_input_fault(info.param.fault))
		name += std::string(info.param.run->name) + "_";
	for (auto [fault, text] : fault_names)
		if (fault == info.param.fault)
			name += text;
	return name;
}

// Every output fault for every run of a built program; the input faults
// once per program, since they leave no input to type.
std::vector<FaultCase> fault_cases()
{
	std::vector<FaultCase> cases;
	for (const auto &program : built_programs()) {
		bool first_run = true;
		for (const auto &run : scripts) {
			if (run.program != program)
				continue;
			for (auto [fault, text] : fault_names)
				if (first_run || !is_input_fault(fault))
					cases.push_back({&run, fault});
			first_run = false;
		}
	}
	return cases;
}

// Generous: only a run that hangs should ever come near it.
constexpr double time_limit = 30;

std::string write_error(const char *program, int error)
{
	return std::string(program) + ": write error: " + std::strerror(error) + "\n";
}

std::string_view empty_input_output(std::string_view program)
{
	for (auto [name, output] : empty_input_outputs)
		if (name == program)
			return output;
	ADD_FAILURE() << "no output for empty input listed for " << program;
	return {};
}

std::string temporary_file()
{
	const char *dir = std::getenv("TMPDIR");
	std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/fault_test.XXXXXX";
	int fd = mkstemp(path.data());
	if (fd >= 0)
		close(fd);
	return path;
}

std::string file_contents(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), {}};
}

class fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(fault, ends_as_the_fault_requires)
{
	const Script &run = *GetParam().run;
	const Fault kind = GetParam().fault;
	ChildSetup setup;
	setup.argv = {program_path(run.program)};
	const auto deadline = seconds_from_now(time_limit);
	std::string input = std::string(run.first) + std::string(run.rest);

	switch (kind) {
	case Fault::output_to_dev_full:
	case Fault::output_closed: {
		setup.output =
		    kind == Fault::output_closed ? OutputEnd::closed : OutputEnd::dev_full;
		Child child(setup);
		ASSERT_TRUE(child.started());
		child.send(input, deadline);
		EXPECT_EQ(child.finish(deadline), 1);
		EXPECT_EQ(child.err(),
		          write_error(run.program, kind == Fault::output_closed ? EBADF : ENOSPC));
		break;
	}
	case Fault::output_file_fills_midway: {
		// The limit falls inside a write, so the first failed write comes
		// after a short one.  The file must then hold exactly the bytes
		// up to the limit: nothing retried, nothing written twice.
		setup.output = OutputEnd::file;
		setup.output_file = temporary_file();
		setup.file_size_limit = static_cast<long long>(run.output.size() / 2);
		int status;
		std::string err;
		{
			Child child(setup);
			ASSERT_TRUE(child.started());
			child.send(input, deadline);
			status = child.finish(deadline);
			err = child.err();
		}
		std::string written = file_contents(setup.output_file);
		unlink(setup.output_file.c_str());
		EXPECT_EQ(status, 1);
		EXPECT_EQ(err, write_error(run.program, EFBIG));
		EXPECT_EQ(written, run.output.substr(0, run.output.size() / 2));
		break;
	}
	case Fault::reader_leaves:
	case Fault::reader_leaves_sigpipe_ignored: {
		const bool ignored = kind == Fault::reader_leaves_sigpipe_ignored;
		setup.ignore_sigpipe = ignored;
		Child child(setup);
		ASSERT_TRUE(child.started());
		child.send(run.first, deadline);
		child.collect(1, deadline);
		ASSERT_FALSE(child.out().empty()) << "no output before the reader was to leave";
		std::size_t common = std::min(child.out().size(), run.output.size());
		EXPECT_EQ(child.out().substr(0, common), run.output.substr(0, common));
		child.close_output();
		const auto left = Clock::now();
		child.send(run.rest, deadline);
		const int status = child.finish(deadline);
		const std::chrono::duration<double> ending = Clock::now() - left;
		if (run.written_at_end) {
			EXPECT_EQ(status, 0);
			EXPECT_EQ(child.err(), "");
		} else if (ignored) {
			EXPECT_EQ(status, 1);
			EXPECT_EQ(child.err(), write_error(run.program, EPIPE));
		} else {
			EXPECT_EQ(status, 128 + SIGPIPE);
			EXPECT_EQ(child.err(), "");
		}
		// A run that would write for hours must notice at its next write.
		if (run.endless) {
			EXPECT_LT(ending.count(), 1.0);
		}
		break;
	}
	case Fault::input_closed:
	case Fault::input_empty_pipe:
	case Fault::input_dev_null: {
		setup.input = kind == Fault::input_closed     ? InputEnd::closed
		              : kind == Fault::input_dev_null ? InputEnd::dev_null
		                                              : InputEnd::pipe;
		Child child(setup);
		ASSERT_TRUE(child.started());
		EXPECT_EQ(child.finish(deadline), 0);
		EXPECT_EQ(child.out(), empty_input_output(run.program));
		EXPECT_EQ(child.err(), "");
		break;
	}
	}
}

INSTANTIATE_TEST_SUITE_P(matrix, fault, ::testing::ValuesIn(fault_cases()), case_name);

TEST(fault_matrix, covers_every_program)
{
	for (const auto &program : built_programs()) {
		bool listed = false;
		for (const auto &run : scripts)
			listed = listed || run.program == program;
		EXPECT_TRUE(listed) << "no script listed for " << program;
		empty_input_output(program);
	}
}

} // namespace
