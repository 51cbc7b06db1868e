#include "terminal.h"

#include "deadline.h"
#include "proc.h"
#include "stop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <termios.h>

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// How often the case's processes are looked at while nothing is written.
constexpr int poll_step_ms = 2;
// The mark and the echo come through at once unless the machine is
// overloaded; beyond this, something is wrong with the terminal.
constexpr auto settle_max = std::chrono::seconds(5);

int ms_until(Clock::time_point end)
{
	auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
	return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

termios terminal_modes()
{
	termios modes{};
	cfmakeraw(&modes);
	// A terminal as a person's is, line editing and echo on, except that
	// typed control bytes echo as themselves and ^S and ^Q are plain keys.
	modes.c_iflag = ICRNL;
	modes.c_oflag = OPOST | ONLCR;
	modes.c_cflag = CS8 | CREAD;
	modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
	cfsetispeed(&modes, B38400);
	cfsetospeed(&modes, B38400);
	modes.c_cc[VINTR] = 3;
	modes.c_cc[VQUIT] = 28;
	modes.c_cc[VERASE] = 127;
	modes.c_cc[VKILL] = 21;
	modes.c_cc[VEOF] = ctrl_d;
	modes.c_cc[VSUSP] = 26;
	modes.c_cc[VLNEXT] = ctrl_v;
	modes.c_cc[VWERASE] = 23;
	modes.c_cc[VREPRINT] = 18;
	modes.c_cc[VMIN] = 1;
	return modes;
}

} // namespace

TerminalRun::TerminalRun(Supervisor &supervisor, const std::vector<Turn> &lines,
                         const Limits &limits, const ExpectedScreen *expected)
    : supervisor_(supervisor), lines_(lines), limits_(limits), expected_(expected)
{}

bool TerminalRun::open_terminal()
{
	int master = -1, slave = -1;
	termios modes = terminal_modes();
	winsize size{24, 80, 0, 0};
	if (openpty(&master, &slave, nullptr, &modes, &size) != 0)
		return false;
	master_.reset(master);
	slave_.reset(slave);
	fcntl(master, F_SETFD, FD_CLOEXEC);
	fcntl(slave, F_SETFD, FD_CLOEXEC);
	char name[64];
	if (ptsname_r(master, name, sizeof name) == 0) {
		terminal_name_ = name;
		program_side_.reset(open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
	}
	set_nonblocking(master);
	return static_cast<bool>(program_side_);
}

// False once the screen is over its limit.
bool TerminalRun::read_screen()
{
	if (!master_open_ || over_limit_)
		return !over_limit_;
	Stream state = read_available(master_.get(), outcome_.screen, limits_.max_output);
	master_open_ = state != Stream::ended;
	over_limit_ = state == Stream::over_limit;
	return !over_limit_;
}

// Reads the terminal until all the program has written so far has come
// through, which a read alone does not promise: up to a mark written after
// it from the program's side, then taken off the screen.  The mark is
// capitals and digits, which no output mode changes, and as many
// backspaces, which put the terminal's column back where it was.  False
// once the screen is over its limit.
bool TerminalRun::settle()
{
	static std::atomic<unsigned> marks{0};
	std::string mark =
	    "EXERCISECHECK" + std::to_string(getpid()) + "X" + std::to_string(++marks);
	mark.append(mark.size(), '\b');
	std::size_t from = outcome_.screen.size();
	ssize_t written = write(program_side_.get(), mark.data(), mark.size());
	if (written <= 0)
		return read_screen(); // output is stopped: no mark
	mark.resize(static_cast<std::size_t>(written));
	auto give_up = Clock::now() + settle_max;
	for (;;) {
		bool within = read_screen();
		std::size_t at = outcome_.screen.find(mark, from);
		if (at != std::string::npos) {
			outcome_.screen.erase(at, mark.size());
			return within;
		}
		if (!within || !master_open_ || Clock::now() >= give_up)
			return within;
		pollfd p{master_.get(), POLLIN, 0};
		poll(&p, 1, ms_until(give_up));
	}
}

// All the program has written, and the echo of what was typed last: that
// comes from the terminal itself, and may follow the mark.  A program that
// has turned the echo off gets none.
bool TerminalRun::settle_with_echo()
{
	bool within = settle();
	termios modes{};
	bool echo = tcgetattr(master_.get(), &modes) == 0 && (modes.c_lflag & ECHO);
	auto give_up = Clock::now() + settle_max;
	while (within && echo && master_open_ && outcome_.screen.size() < echo_end_ &&
	       Clock::now() < give_up) {
		pollfd p{master_.get(), POLLIN, 0};
		poll(&p, 1, poll_step_ms);
		within = read_screen();
	}
	return within;
}

std::string TerminalRun::output_so_far() const
{
	// Everything after the last echo is output; ONLCR undone.
	std::string text = shown_;
	const std::string &screen = outcome_.screen;
	for (std::size_t i = echo_end_; i < screen.size(); ++i)
		if (!(screen[i] == '\r' && i + 1 < screen.size() && screen[i + 1] == '\n'))
			text += screen[i];
	return text;
}

void TerminalRun::type_next()
{
	bool line = turn_ < lines_.size();
	const std::string keys = line ? lines_[turn_].keys : std::string(1, ctrl_d);
	const std::string read = line ? lines_[turn_].read : std::string();
	if (!line)
		++end_presses_;
	shown_ = output_so_far();
	outcome_.turns.push_back(shown_.size());
	termios modes{};
	bool echo = tcgetattr(master_.get(), &modes) == 0 && (modes.c_lflag & ECHO);
	echo_end_ = outcome_.screen.size() + (echo ? on_screen(read).size() : 0);
	for (std::size_t done = 0; done < keys.size();) {
		ssize_t n = write(master_.get(), keys.data() + done, keys.size() - done);
		if (n > 0)
			done += static_cast<std::size_t>(n);
		else if (n < 0 && errno != EAGAIN && errno != EINTR)
			break;
	}
	++turn_;
}

// While the program waits for turn `turn_`: is the screen what a person
// should see?  Only the first turn that differs is kept.
void TerminalRun::compare_screen(pid_t pid)
{
	ScreenFault &fault = outcome_.fault;
	if (!expected_ || fault.kind != ScreenFault::Kind::none || turn_ >= expected_->turns.size())
		return;
	std::string target = expected_screen(expected_->output, lines_, expected_->turns, turn_);
	const std::string &screen = outcome_.screen;
	if (screen == target)
		return;
	bool short_of =
	    screen.size() < target.size() && target.compare(0, screen.size(), screen) == 0;
	fault.kind = short_of ? ScreenFault::Kind::short_of : ScreenFault::Kind::differs;
	fault.turn = turn_;
	fault.expected = std::move(target);
	fault.shown = screen;
	fault.closed_output = short_of && !proc::has_descriptor(pid, 1);
}

Outcome TerminalRun::run()
{
	if (!open_terminal()) {
		outcome_.start_errno = errno;
		return outcome_;
	}
	std::unique_ptr<Supervised> started =
	    supervisor_.start(limits_, {slave_.get(), slave_.get(), slave_.get(), true});
	Supervised &program = *started;
	slave_.reset();
	if (!program.started()) {
		outcome_.start_errno = program.start_errno();
		return outcome_;
	}
	Deadline deadline(limits_.timeout);

	bool killed = false;
	auto stop = [&](End why) {
		outcome_.end = why;
		killed = true;
	};
	long long switches_when_typed = -1;
	// A process that ends takes its switches out of the sum, and a new one
	// brings a few: a shell's next reader can bring the sum back to what it
	// was when the line was typed, so the processes count as well.
	std::vector<pid_t> processes_when_typed;
	for (;;) {
		pollfd fds[3] = {{master_open_ ? master_.get() : -1, POLLIN, 0},
		                 {program.end_notice(), POLLIN, 0},
		                 {stop_notice(), POLLIN, 0}};
		int ready = poll(fds, 3, deadline.ms_left(poll_step_ms));
		if (fds[2].revents != 0) {
			stop(End::interrupted);
			break;
		}
		std::size_t before = outcome_.screen.size();
		if (!read_screen()) {
			stop(End::output_over_limit);
			break;
		}
		if (fds[1].revents != 0) {
			if (master_open_ && !settle_with_echo()) {
				stop(End::output_over_limit);
				break;
			}
			if (!program.ended(outcome_))
				stop(End::supervision_lost);
			break;
		}
		if (ready > 0 && outcome_.screen.size() != before)
			continue; // more may follow at once
		std::vector<pid_t> processes = program.processes();
		proc::Activity now = proc::activity(processes, terminal_name_);
		if (deadline.ms_left() == 0 && deadline.out_of_time(now.running || now.writing)) {
			stop(End::timed_out);
			outcome_.kept_working = deadline.at_last_bound();
			break;
		}
		if (!now.reading || now.running ||
		    (now.voluntary_switches == switches_when_typed &&
		     processes == processes_when_typed))
			continue;
		// It waits for input: once the screen has settled, the next turn.
		auto waiting_since = Clock::now();
		if (!settle_with_echo()) {
			stop(End::output_over_limit);
			break;
		}
		if (outcome_.screen.size() != before)
			continue;
		if (turn_ >= lines_.size() && end_presses_ >= end_presses_max) {
			stop(End::reads_past_input);
			break;
		}
		compare_screen(program.pid());
		switches_when_typed = now.voluntary_switches;
		processes_when_typed = processes;
		type_next();
		deadline.extend(Clock::now() - waiting_since);
	}
	outcome_.seconds = deadline.seconds();
	program.finish(outcome_, killed);
	outcome_.out = output_so_far();
	return outcome_;
}

} // namespace check
