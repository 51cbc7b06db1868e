// Each program run on a pseudo-terminal and answered as a person would
// answer it: a line is typed only once what should be on the screen by then
// (a prompt above all) is there.  A prompt still in the buffer while the
// program waits for input never shows, and the test fails.
//
// The dialogues are the cases of the programs' tables that say where each
// line is typed (their "turns") and whose input a person types as it
// stands: printable characters, tabs and line ends.  A last line without a
// line end is ended by Ctrl-D, as is each read after the input has run out.
//
// The terminal keeps its usual modes: line editing, echo of what is typed,
// Enter sending CR and read as a newline, and a newline written as CR LF.
#include "../child.h"
#include "../programs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

using TerminalCase = ProgramCase;

// A line the terminal's line editing takes as it stands.
constexpr std::size_t longest_line = 4095;

bool typed_as_it_stands(const std::string &input)
{
	std::size_t line = 0;
	for (char c : input) {
		if (c == '\n') {
			line = 0;
			continue;
		}
		if (++line > longest_line || ((c < ' ' || c > '~') && c != '\t'))
			return false;
	}
	return true;
}

std::vector<TerminalCase> terminal_cases()
{
	return program_cases(
	    [](const auto &c) { return !c.turns.empty() && typed_as_it_stands(c.input); });
}

// The lines of `input`, each with its line end if it has one.
std::vector<std::string> lines_of(const std::string &input)
{
	std::vector<std::string> lines;
	for (std::size_t start = 0; start < input.size();) {
		std::size_t end = input.find('\n', start);
		end = end == std::string::npos ? input.size() : end + 1;
		lines.push_back(input.substr(start, end - start));
		start = end;
	}
	return lines;
}

// What the terminal shows for `text`: each newline as CR LF.
std::string on_screen(std::string_view text)
{
	std::string screen;
	for (char c : text) {
		if (c == '\n')
			screen += '\r';
		screen += c;
	}
	return screen;
}

// The screen just before turn `upto` is typed (at the end, for
// turns.size()): the output, with each line typed so far echoed where it
// was typed.
std::string screen_before(const dialogue::Case &c, const std::vector<std::string> &lines,
                          std::size_t upto)
{
	std::string text;
	std::size_t written = 0;
	for (std::size_t turn = 0; turn < upto; ++turn) {
		text += c.output.substr(written, c.turns[turn] - written);
		written = c.turns[turn];
		if (turn < lines.size())
			text += lines[turn];
	}
	std::size_t end = upto < c.turns.size() ? c.turns[upto] : c.output.size();
	text += c.output.substr(written, end - written);
	return on_screen(text);
}

// The keys for turn `turn`: the line with Enter for its line end, or ended
// by Ctrl-D where it has none; Ctrl-D alone once the lines have run out.
std::string keys_for(const std::vector<std::string> &lines, std::size_t turn)
{
	constexpr char ctrl_d = '\x04';
	if (turn >= lines.size())
		return {ctrl_d};
	std::string keys = lines[turn];
	if (keys.back() == '\n')
		keys.back() = '\r';
	else
		keys += ctrl_d;
	return keys;
}

// Long enough for a slow machine; a prompt that is not coming never comes.
constexpr double step_limit = 10;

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
		modes.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONLRET | TABDLY);
		modes.c_lflag |= ICANON | ECHO;
		tcsetattr(slave, TCSANOW, &modes);
		// The program's side stays open here as well, in a description of
		// its own so that the program's stays blocking: the master then
		// never reports the end of the terminal while output is on its way.
		char name[128];
		if (ptsname_r(master_, name, sizeof name) == 0)
			program_side_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
		for (int fd : {master_, program_side_})
			if (fd >= 0)
				close(fd);
	}

	bool started() const { return master_ >= 0 && program_side_ >= 0 && pid_ > 0; }

	// Waits until the screen holds `size` bytes.
	void wait_for(std::size_t size, Clock::time_point deadline)
	{
		while (screen_.size() < size && read_some(deadline)) {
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

	// The exit status once the program has ended, or -1 past the deadline;
	// the screen is read meanwhile, so that a program with much to write
	// can go on writing.
	int wait_for_exit(Clock::time_point deadline)
	{
		int status = 0;
		pid_t done;
		while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
			pollfd p{master_, POLLIN, 0};
			if (poll(&p, 1, 1) > 0)
				read_some(deadline);
		}
		if (done != pid_)
			return -1;
		pid_ = -1;
		if (WIFEXITED(status))
			return WEXITSTATUS(status);
		return 128 + WTERMSIG(status);
	}

	// Reads all the program wrote, once it has ended: a mark written after
	// it on the program's side comes through after the last of it.  Capitals
	// and digits pass every output mode unchanged.
	bool read_out(Clock::time_point deadline)
	{
		const std::string_view mark = "END0OF0SCREEN0MARK";
		if (write(program_side_, mark.data(), mark.size()) !=
		    static_cast<ssize_t>(mark.size()))
			return false;
		while (!screen_.ends_with(mark))
			if (!read_some(deadline))
				return false;
		screen_.resize(screen_.size() - mark.size());
		return true;
	}

	const std::string &screen() const { return screen_; }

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
			return false;
		return true;
	}

	int master_ = -1;
	int program_side_ = -1;
	pid_t pid_ = -1;
	std::string screen_;
};

class terminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(terminal, shows_each_prompt_before_waiting)
{
	const dialogue::Case &c = GetParam().table_case;
	const std::vector<std::string> lines = lines_of(c.input);
	Terminal tty(program_path(GetParam().program));
	ASSERT_TRUE(tty.started());
	for (std::size_t turn = 0; turn < c.turns.size(); ++turn) {
		const std::string expected = screen_before(c, lines, turn);
		tty.wait_for(expected.size(), seconds_from_now(step_limit));
		ASSERT_EQ(tty.screen(), expected)
		    << "turn " << turn << ": not on the screen before the next line is typed";
		tty.type(keys_for(lines, turn));
	}
	EXPECT_EQ(tty.wait_for_exit(seconds_from_now(step_limit)), c.status)
	    << "the program did not end as it should";
	ASSERT_TRUE(tty.read_out(seconds_from_now(step_limit)));
	EXPECT_EQ(tty.screen(), screen_before(c, lines, c.turns.size()));
}

INSTANTIATE_TEST_SUITE_P(pty, terminal, ::testing::ValuesIn(terminal_cases()), program_case_name);

TEST(terminal_cases, cover_every_program)
{
	const auto cases = terminal_cases();
	for (const auto &program : built_programs()) {
		bool listed = false;
		for (const auto &c : cases)
			listed = listed || c.program == program;
		EXPECT_TRUE(listed) << "no case of " << program << "'s table says where its lines "
		                    << "are typed at a terminal (\"turns\")";
	}
}

} // namespace
