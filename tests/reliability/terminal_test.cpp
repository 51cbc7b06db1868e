// Each program run on a pseudo-terminal and answered as a person would
// answer it: an answer is typed only once what should be on the screen by
// then (a prompt above all) is there.  A prompt still in the buffer while
// the program waits for input never shows, and the test fails.
//
// The terminal keeps its usual modes: line editing, echo of what is typed,
// Enter sending CR and read as a newline, and a newline written as CR LF.
// The tables write "\n" for Enter and for a newline on the screen; both are
// mapped here.
#include "../process.h"
#include "child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <span>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

// Wait for `screen` to appear, then type `typed`.  The echo of what is
// typed opens the next step's screen.
struct Step {
	std::string_view screen;
	std::string_view typed;
};

#define QUAD_PROMPT " enter geometric shape type  \n"
const Step quadcalc_square[] = {
    {QUAD_PROMPT, "s\n"},
    {"s\n"
     "s\nenter square side ",
     "5\n"},
    {"5\n"
     " square perimeter = 20\n square area      = 25\n",
     ""},
};
// The second side has no prompt of its own: it is typed once the first
// has been echoed.
const Step quadcalc_rectangle[] = {
    {QUAD_PROMPT, "r\n"},
    {"r\n"
     "r\nenter recatngle side1 and side2 ",
     "3\n"},
    {"3\n", "4\n"},
    {"4\n"
     " recatngle perimeter = 14\n recatngle area      = 12\n",
     ""},
};
const Step shapecalc_circle[] = {
    {QUAD_PROMPT, "c\n"},
    {"c\n"
     "c\nenter circle radius : ",
     "5\n"},
    {"5\n"
     " circle perimeter  = 31.4\n circle area           = 78.5\n",
     ""},
};
// The result has no line end; it must still reach the screen at the end.
const Step shapecalc_triangle[] = {
    {QUAD_PROMPT, "t\n"},
    {"t\n"
     "t\nenter triangle height and base : ",
     "3 5\n"},
    {"3 5\n"
     "7",
     ""},
};
const Step gradecheck_good_student[] = {
    {"student grade and attempt \n", "70\n"},
    {"70\n", "1\n"},
    {"1\n"
     " good student   passed in attempt  1  and his grade is  70\n",
     ""},
};
const Step gradecheck_pass[] = {
    {"student grade and attempt \n", "59\n"},
    {"59\n", "1\n"},
    {"1\n"
     "Pass \n",
     ""},
};
// The line end after the operation leaves an empty line under the echo.
const Step arithcalc_product[] = {
    {"  enter the mathematical operation  : ", "*\n"},
    {"*\n"
     "\n enter values now :  \n",
     "6\n"},
    {"6\n", "7\n"},
    {"7\n"
     "42\n",
     ""},
};
const Step passmark_pass[] = {
    {"student grade = ", "70\n"},
    {"70\n"
     "Pass \n successful = 1\n",
     ""},
};
const Step passmark_fail[] = {
    {"student grade = ", "49\n"},
    {"49\n"
     " successful = 1\n",
     ""},
};
// No prompt, but each line ends with a flush: the line for a number must be
// on the screen before the next number is typed.
#define FACTORIAL(n, product) #n "\n  factorial of " #n " = " product "\n"
const Step factable_table[] = {
    {"", "1\n"},
    {FACTORIAL(1, "         1"), "2\n"},
    {FACTORIAL(2, "         2"), "3\n"},
    {FACTORIAL(3, "         6"), "4\n"},
    {FACTORIAL(4, "        24"), "5\n"},
    {FACTORIAL(5, "       120"), "6\n"},
    {FACTORIAL(6, "       720"), "7\n"},
    {FACTORIAL(7, "      5040"), "8\n"},
    {FACTORIAL(8, "     40320"), "9\n"},
    {FACTORIAL(9, "    362880"), "10\n"},
    {FACTORIAL(10, "   3628800"), ""},
};
// The lines end with bare newlines: they come at the end, all at once.
const Step countup_three[] = {
    {"", "3\n"},
    {"3\n"
     "counter =   1\ncounter =   2\ncounter =   3\n",
     ""},
};

struct TerminalCase {
	const char *program;
	const char *name;
	std::span<const Step> steps;
};

void PrintTo(const TerminalCase &c, std::ostream *os)
{
	*os << c.program << ' ' << c.name;
}

const TerminalCase terminal_cases[] = {
    {"quadcalc", "square", quadcalc_square},
    {"quadcalc", "rectangle", quadcalc_rectangle},
    {"shapecalc", "circle", shapecalc_circle},
    {"shapecalc", "triangle", shapecalc_triangle},
    {"factable", "table", factable_table},
    {"gradecheck", "good_student", gradecheck_good_student},
    {"gradecheck", "pass", gradecheck_pass},
    {"arithcalc", "product", arithcalc_product},
    {"passmark", "pass", passmark_pass},
    {"passmark", "fail", passmark_fail},
    {"countup", "three", countup_three},
};

std::vector<TerminalCase> built_cases()
{
	std::vector<TerminalCase> cases;
	for (const auto &program : built_programs())
		for (const auto &c : terminal_cases)
			if (c.program == program)
				cases.push_back(c);
	return cases;
}

std::string case_name(const ::testing::TestParamInfo<TerminalCase> &info)
{
	return std::string(info.param.program) + "_" + info.param.name;
}

// Long enough for a slow machine; a prompt that is not coming never comes.
constexpr double step_limit = 10;

// What the terminal shows for output `text`, or sends for keys `text`.
std::string mapped(std::string_view text, std::string_view newline)
{
	std::string bytes;
	for (char c : text)
		if (c == '\n')
			bytes += newline;
		else
			bytes += c;
	return bytes;
}

class Terminal {
public:
	explicit Terminal(const std::string &program)
	{
		static_cast<void>(signal(SIGPIPE, SIG_IGN));
		int slave = -1;
		if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
			return;
		termios modes{};
		tcgetattr(slave, &modes);
		modes.c_iflag |= ICRNL;
		modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
		modes.c_oflag |= OPOST | ONLCR;
		modes.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONLRET);
		modes.c_lflag |= ICANON | ECHO;
		tcsetattr(slave, TCSANOW, &modes);
		pid_ = fork();
		if (pid_ == 0) {
			close(master_);
			static_cast<void>(signal(SIGPIPE, SIG_DFL));
			login_tty(slave);
			execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
			_exit(127);
		}
		close(slave);
		fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
	}
	Terminal(const Terminal &) = delete;
	Terminal &operator=(const Terminal &) = delete;
	~Terminal()
	{
		if (pid_ > 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		if (master_ >= 0)
			close(master_);
	}

	bool started() const { return master_ >= 0 && pid_ > 0; }

	// Waits until the screen holds `size` bytes or the program's side of
	// the terminal has closed.
	void wait_for(std::size_t size, Clock::time_point deadline)
	{
		while (!closed_ && screen_.size() < size && read_some(deadline)) {
		}
	}

	void wait_for_close(Clock::time_point deadline)
	{
		while (!closed_ && read_some(deadline)) {
		}
	}

	void type(std::string_view keys)
	{
		while (!keys.empty()) {
			ssize_t n = write(master_, keys.data(), keys.size());
			if (n > 0)
				keys.remove_prefix(static_cast<std::size_t>(n));
			else if (errno != EAGAIN && errno != EINTR)
				return;
		}
	}

	int wait_for_exit(Clock::time_point deadline)
	{
		int status = 0;
		pid_t done;
		while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
			usleep(1000);
		if (done != pid_)
			return -1;
		pid_ = -1;
		if (WIFEXITED(status))
			return WEXITSTATUS(status);
		return 128 + WTERMSIG(status);
	}

	const std::string &screen() const { return screen_; }
	bool closed() const { return closed_; }

private:
	bool read_some(Clock::time_point deadline)
	{
		auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
		if (left.count() <= 0)
			return false;
		pollfd p{master_, POLLIN, 0};
		if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
			return true;
		char buffer[4096];
		ssize_t n = read(master_, buffer, sizeof buffer);
		if (n > 0)
			screen_.append(buffer, static_cast<std::size_t>(n));
		else if (n == 0 || (errno != EAGAIN && errno != EINTR))
			closed_ = true; // EIO: every descriptor of the program's side is closed
		return true;
	}

	int master_ = -1;
	pid_t pid_ = -1;
	std::string screen_;
	bool closed_ = false;
};

class terminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(terminal, shows_each_prompt_before_waiting)
{
	const TerminalCase &c = GetParam();
	Terminal tty(program_path(c.program));
	ASSERT_TRUE(tty.started());
	std::string expected;
	for (std::size_t i = 0; i < c.steps.size(); ++i) {
		const Step &step = c.steps[i];
		expected += mapped(step.screen, "\r\n");
		tty.wait_for(expected.size(), seconds_from_now(step_limit));
		ASSERT_EQ(tty.screen(), expected)
		    << "step " << i << ": not on the screen before the next answer is typed";
		tty.type(mapped(step.typed, "\r"));
	}
	// The program's side may close while the last of its output is still
	// on its way, and a read after the close fails at once: so the screen
	// is read out first.
	tty.wait_for(expected.size(), seconds_from_now(step_limit));
	tty.wait_for_close(seconds_from_now(step_limit));
	EXPECT_TRUE(tty.closed()) << "the program did not end";
	EXPECT_EQ(tty.screen(), expected);
	EXPECT_EQ(tty.wait_for_exit(seconds_from_now(step_limit)), 0);
}

INSTANTIATE_TEST_SUITE_P(pty, terminal, ::testing::ValuesIn(built_cases()), case_name);

TEST(terminal_cases, cover_every_program)
{
	for (const auto &program : built_programs()) {
		bool listed = false;
		for (const auto &c : terminal_cases)
			listed = listed || c.program == program;
		EXPECT_TRUE(listed) << "no terminal case for " << program;
	}
}

} // namespace
