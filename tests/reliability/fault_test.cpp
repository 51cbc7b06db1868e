// How every program ends when its standard streams let it down: output that
// cannot be written (a full device, a closed descriptor, a file that reaches
// its size limit, a reader that goes away) and input that is closed or
// empty.  Lost output ends the run with status 1 and one line on standard
// error, except that with SIGPIPE at its default a reader that goes away
// ends it silently by that signal; input that is missing reads as the end of
// the input.
//
// The runs are the examples of each program's table, and its case with no
// input at all.
#include "../child.h"
#include "../programs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

using Run = ProgramCase;

// Generous: only a run that hangs should ever come near it.
constexpr double time_limit = 30;

std::string write_error(const std::string &program, int error)
{
	return program + ": write error: " + std::strerror(error) + "\n";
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

ChildSetup setup_for(const Run &run)
{
	ChildSetup setup;
	setup.argv = {program_path(run.program)};
	return setup;
}

// Output that cannot be written at all.
class output_lost : public ::testing::TestWithParam<Run> {
protected:
	void check(OutputEnd output, int error)
	{
		ChildSetup setup = setup_for(GetParam());
		setup.output = output;
		const auto deadline = seconds_from_now(time_limit);
		Child child(setup);
		ASSERT_TRUE(child.started());
		child.send(GetParam().table_case.input, deadline);
		EXPECT_EQ(child.finish(deadline), 1);
		EXPECT_EQ(child.err(), write_error(GetParam().program, error));
	}
};

TEST_P(output_lost, to_dev_full)
{
	check(OutputEnd::dev_full, ENOSPC);
}

TEST_P(output_lost, to_closed_descriptor)
{
	check(OutputEnd::closed, EBADF);
}

// The limit falls inside a write, so the first failed write comes after a
// short one.  The file must then hold exactly the bytes up to the limit:
// nothing retried, nothing written twice.
TEST_P(output_lost, when_file_fills_midway)
{
	const dialogue::Case &table_case = GetParam().table_case;
	ChildSetup setup = setup_for(GetParam());
	setup.output = OutputEnd::file;
	setup.output_file = temporary_file();
	setup.file_size_limit = static_cast<long long>(table_case.output.size() / 2);
	const auto deadline = seconds_from_now(time_limit);
	int status;
	std::string err;
	{
		Child child(setup);
		ASSERT_TRUE(child.started());
		child.send(table_case.input, deadline);
		status = child.finish(deadline);
		err = child.err();
	}
	std::string written = file_contents(setup.output_file);
	unlink(setup.output_file.c_str());
	EXPECT_EQ(status, 1);
	EXPECT_EQ(err, write_error(GetParam().program, EFBIG));
	EXPECT_EQ(written, table_case.output.substr(0, table_case.output.size() / 2));
}

// A file of one byte at least must be able to fill midway.
INSTANTIATE_TEST_SUITE_P(matrix, output_lost, ::testing::ValuesIn(program_cases([](const auto &c) {
	                         return c.example && c.output.size() >= 2;
                         })),
                         program_case_name);

// Where a reader that leaves must be noticed: the input typed before it
// leaves, and the rest, after which the program still writes.
struct Departure {
	std::string before;
	std::string after;
	bool input_ended = false; // before the reader leaves
};

// What a reader that takes one read of a pipe and leaves may let through:
// that read, the pipe's 64 KiB once more and the program's buffer.
constexpr std::size_t taken_before_leaving = 2 * 65536 + 4096;

// The reader leaves once the program waits for a line with output on the
// screen, and more output must follow that line; or, where all the output
// comes after the last line is read, once the first of it has come, if
// there is more of it than the pipe lets through.
std::optional<Departure> departure(const dialogue::Case &table_case)
{
	const auto &turns = table_case.turns;
	std::size_t start = 0;
	for (std::size_t turn = 0; turn < turns.size(); ++turn) {
		if (turns[turn] > 0 && table_case.output.size() > turns[turn])
			return Departure{table_case.input.substr(0, start),
			                 table_case.input.substr(start)};
		std::size_t end = table_case.input.find('\n', start);
		start = end == std::string::npos ? table_case.input.size() : end + 1;
	}
	std::size_t last = turns.empty() ? 0 : turns.back();
	if (table_case.output.size() - last > taken_before_leaving)
		return Departure{table_case.input, "", true};
	return std::nullopt;
}

class reader_leaves : public ::testing::TestWithParam<Run> {
protected:
	// Runs until the reader has left and the program has ended; returns its
	// status and how long it took to end once the reader had left.
	int run(bool ignore_sigpipe, std::string &err, double &ending)
	{
		const dialogue::Case &table_case = GetParam().table_case;
		const Departure leave = *departure(table_case);
		ChildSetup setup = setup_for(GetParam());
		setup.ignore_sigpipe = ignore_sigpipe;
		const auto deadline = seconds_from_now(time_limit);
		Child child(setup);
		if (!child.started()) {
			ADD_FAILURE() << "not started";
			return -1;
		}
		child.send(leave.before, deadline);
		if (leave.input_ended)
			child.close_input();
		child.collect(1, deadline);
		EXPECT_FALSE(child.out().empty()) << "no output before the reader was to leave";
		std::size_t common = std::min(child.out().size(), table_case.output.size());
		EXPECT_EQ(child.out().substr(0, common), table_case.output.substr(0, common));
		child.close_output();
		const auto left = Clock::now();
		child.send(leave.after, deadline);
		const int status = child.finish(deadline);
		ending = std::chrono::duration<double>(Clock::now() - left).count();
		err = child.err();
		return status;
	}
};

// A program must notice at its next write, not write on to the end.
constexpr double noticed_within = 1.0;

TEST_P(reader_leaves, with_sigpipe_at_default)
{
	std::string err;
	double ending = 0;
	EXPECT_EQ(run(false, err, ending), 128 + SIGPIPE);
	EXPECT_EQ(err, "");
	EXPECT_LT(ending, noticed_within);
}

TEST_P(reader_leaves, with_sigpipe_ignored)
{
	std::string err;
	double ending = 0;
	EXPECT_EQ(run(true, err, ending), 1);
	EXPECT_EQ(err, write_error(GetParam().program, EPIPE));
	EXPECT_LT(ending, noticed_within);
}

INSTANTIATE_TEST_SUITE_P(matrix, reader_leaves,
                         ::testing::ValuesIn(program_cases([](const auto &c) {
	                         return c.example && departure(c).has_value();
                         })),
                         program_case_name);

// No input at all, however it is missing, reads as the end of the input:
// the program writes what its case with empty input says.
class input_missing : public ::testing::TestWithParam<Run> {
protected:
	void check(InputEnd input)
	{
		ChildSetup setup = setup_for(GetParam());
		setup.input = input;
		const auto deadline = seconds_from_now(time_limit);
		Child child(setup);
		ASSERT_TRUE(child.started());
		EXPECT_EQ(child.finish(deadline), GetParam().table_case.status);
		EXPECT_EQ(child.out(), GetParam().table_case.output);
		EXPECT_EQ(child.err(), "");
	}
};

TEST_P(input_missing, as_closed_descriptor)
{
	check(InputEnd::closed);
}

TEST_P(input_missing, as_empty_pipe)
{
	check(InputEnd::pipe);
}

TEST_P(input_missing, as_dev_null)
{
	check(InputEnd::dev_null);
}

INSTANTIATE_TEST_SUITE_P(matrix, input_missing,
                         ::testing::ValuesIn(program_cases([](const auto &c) {
	                         return c.input.empty();
                         })),
                         program_case_name);

// Each program's table gives the matrix something in each family.
TEST(fault_matrix, covers_every_program)
{
	for (const auto &program : built_programs()) {
		const dialogue::Table &table = program_table(program);
		bool lost = false, leaves = false, missing = false;
		for (const auto &c : table.cases) {
			lost = lost || (c.example && c.output.size() >= 2);
			leaves = leaves || (c.example && departure(c).has_value());
			missing = missing || c.input.empty();
		}
		EXPECT_TRUE(lost) << program << ": no example with output to lose";
		EXPECT_TRUE(leaves)
		    << program << ": no example that still writes after its reader "
		    << "leaves (one with a prompt before a read, or more output than "
		    << "a pipe holds)";
		EXPECT_TRUE(missing) << program << ": no case with empty input";
	}
}

} // namespace
