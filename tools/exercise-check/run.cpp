#include "run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Not every C library declares it.
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal's canonical mode holds at most this many bytes of one line.
constexpr std::size_t terminal_line_max = 4095;
// Presses of Ctrl-D once every line is typed and the program still reads.
constexpr int end_presses_max = 8;
// How long the output must rest before the program is taken to wait when
// the kernel shows it in no read that is known here.
constexpr auto quiet_wait = std::chrono::milliseconds(250);
constexpr int poll_step_ms = 2;

constexpr char ctrl_d = 4;
constexpr char ctrl_v = 22;

// Held from making a case's descriptors until the child has its copies, so
// that no other case's child is started holding them.
std::mutex spawning;

class Fd {
public:
	Fd() = default;
	explicit Fd(int fd) : fd_(fd) {}
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
	~Fd() { reset(); }
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			close(fd_);
		fd_ = fd;
	}
	int get() const { return fd_; }
	explicit operator bool() const { return fd_ >= 0; }

private:
	int fd_ = -1;
};

bool make_pipe(Fd &read_end, Fd &write_end)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return false;
	read_end.reset(fds[0]);
	write_end.reset(fds[1]);
	return true;
}

void set_nonblocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void set_limit(int resource, long long value, long long hard_extra = 0)
{
	if (value <= 0)
		return;
	rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value + hard_extra)};
	setrlimit(resource, &limit);
}

// RLIMIT_NPROC counts every process of the user, not those of one case.
long user_processes()
{
	static const long count = [] {
		long n = 0;
		std::error_code error;
		uid_t uid = getuid();
		for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
			const std::string name = entry.path().filename().string();
			struct stat st {};
			if (name.find_first_not_of("0123456789") == std::string::npos &&
			    stat(entry.path().c_str(), &st) == 0 && st.st_uid == uid)
				++n;
		}
		return n;
	}();
	return count;
}

// A started case: its process, which leads its own process group, and the
// descriptor that becomes readable when it ends.
struct Child {
	pid_t pid = -1;
	Fd exited;
	std::string start_error;
};

// Everything the child needs is made before fork: after it, in a process
// with threads, only async-signal-safe calls may be made.
Child start(const Command &command, const Limits &limits, int in, int out, int err, bool terminal)
{
	Child child;
	std::vector<char *> argv;
	for (const auto &arg : command.argv)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	long processes = limits.processes > 0 ? user_processes() + limits.processes : 0;
	Fd report_read, report_write;
	if (!make_pipe(report_read, report_write)) {
		child.start_error = std::strerror(errno);
		return child;
	}
	pid_t pid = fork();
	if (pid < 0) {
		child.start_error = std::strerror(errno);
		return child;
	}
	if (pid == 0) {
		if (terminal) {
			setsid();
			ioctl(in, TIOCSCTTY, 0);
		} else {
			setpgid(0, 0);
		}
		dup2(in, 0);
		dup2(out, 1);
		dup2(err, 2);
		static_cast<void>(signal(SIGPIPE, SIG_DFL));
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		// SIGXCPU at the limit; SIGKILL a second later if it is caught.
		set_limit(RLIMIT_CPU, limits.cpu_seconds, 1);
		set_limit(RLIMIT_AS, limits.memory);
		set_limit(RLIMIT_FSIZE, limits.file_size);
		set_limit(RLIMIT_NPROC, processes);
		execve(command.path.c_str(), argv.data(), environ);
		int error = errno;
		ssize_t written = write(report_write.get(), &error, sizeof error);
		(void)written;
		_exit(127);
	}
	if (!terminal)
		setpgid(pid, pid); // either this or the child's own call wins the race
	report_write.reset();
	int error = 0;
	ssize_t n;
	while ((n = read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
	}
	if (n == sizeof error) {
		waitpid(pid, nullptr, 0);
		child.start_error = std::strerror(error);
		return child;
	}
	child.pid = pid;
	child.exited.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
	return child;
}

void record_end(Outcome &outcome, const siginfo_t &info)
{
	if (info.si_code == CLD_EXITED) {
		outcome.end = End::exited;
		outcome.status = info.si_status;
	} else {
		outcome.end = End::signalled;
		outcome.status = info.si_status;
	}
}

// Ends whatever is left of the case's process group; the checker is the
// subreaper of everything the program started, so all of it can be reaped.
bool end_group(pid_t group)
{
	siginfo_t info{};
	while (waitid(P_PGID, static_cast<id_t>(group), &info, WEXITED | WNOHANG) == 0 &&
	       info.si_pid != 0)
		info = {};
	bool left = kill(-group, 0) == 0;
	for (int round = 0; round < 1000 && kill(-group, SIGKILL) == 0; ++round) {
		while (waitid(P_PGID, static_cast<id_t>(group), &info, WEXITED) == 0) {
		}
		usleep(1000);
	}
	return left;
}

// Waits for the end of the main process, which must have ended or been
// killed.
void reap(const Child &child, Outcome &outcome, bool killed)
{
	siginfo_t info{};
	while (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED) < 0 && errno == EINTR) {
	}
	if (!killed)
		record_end(outcome, info);
}

int ms_until(Clock::time_point deadline)
{
	auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// Appends what can be read now; false at the end of the stream.
bool drain(int fd, std::string &text)
{
	char buffer[65536];
	for (;;) {
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0) {
			text.append(buffer, static_cast<std::size_t>(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		// EIO on a terminal: every descriptor of the program's side is closed.
		return n < 0 && errno == EAGAIN;
	}
}

// Reads what poll found on `p`; false once its stream has ended.
bool take(const pollfd &p, std::string &text)
{
	return !(p.revents & (POLLIN | POLLHUP | POLLERR)) || drain(p.fd, text);
}

// Reads the terminal until all the program has written so far has come
// through, which a read alone does not promise: up to a mark written after
// it from the program's side, then taken off the screen.  The mark is
// capitals and digits, which no output mode changes, and as many
// backspaces, which put the terminal's column back where it was.  False
// once the terminal has closed.
bool settle(int master, int held, std::string &screen, std::size_t cap, Clock::time_point deadline)
{
	static std::atomic<unsigned> marks{0};
	std::string mark =
	    "EXERCISECHECK" + std::to_string(getpid()) + "X" + std::to_string(++marks);
	mark.append(mark.size(), '\b');
	std::size_t from = screen.size();
	ssize_t written = write(held, mark.data(), mark.size());
	if (written <= 0)
		return drain(master, screen); // output is stopped: no mark
	mark.resize(static_cast<std::size_t>(written));
	for (;;) {
		bool open = drain(master, screen);
		std::size_t at = screen.find(mark, from);
		if (at != std::string::npos) {
			screen.erase(at, mark.size());
			return open;
		}
		if (!open || screen.size() > cap || Clock::now() >= deadline)
			return open;
		pollfd p{master, POLLIN, 0};
		poll(&p, 1, ms_until(deadline));
	}
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The processes of the case: the main one and all it started that still run.
std::vector<pid_t> family(pid_t pid)
{
	std::vector<pid_t> all{pid};
	for (std::size_t i = 0; i < all.size(); ++i) {
		std::string base = "/proc/" + std::to_string(all[i]) + "/task/";
		std::error_code error;
		for (const auto &task : std::filesystem::directory_iterator(base, error)) {
			std::istringstream children(read_file(task.path().string() + "/children"));
			for (pid_t c; children >> c;)
				if (std::find(all.begin(), all.end(), c) == all.end())
					all.push_back(c);
		}
	}
	return all;
}

bool fd_open(pid_t pid, int fd)
{
	return access(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(),
	              F_OK) == 0;
}

enum class Activity { busy, reading, idle };

// What the case's processes are doing: one of them running, one blocked in
// a call that waits for input, or all asleep in something else.  `sleeps`
// counts the times they have gone to sleep: a program seen in a read after
// a line was typed has read it only if the count has moved since.
Activity activity(pid_t pid, long long &sleeps)
{
	static const long reads[] = {
	    SYS_read,         SYS_readv, SYS_pread64, SYS_ppoll, SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_poll
	    SYS_poll,
#endif
#ifdef SYS_select
	    SYS_select,
#endif
#ifdef SYS_epoll_wait
	    SYS_epoll_wait,
#endif
#ifdef SYS_epoll_pwait2
	    SYS_epoll_pwait2,
#endif
	};
	bool reading = false;
	sleeps = 0;
	for (pid_t p : family(pid)) {
		std::string base = "/proc/" + std::to_string(p) + "/task/";
		std::error_code error;
		for (const auto &task : std::filesystem::directory_iterator(base, error)) {
			std::string status = read_file(task.path().string() + "/status");
			std::size_t count = status.find("\nvoluntary_ctxt_switches:");
			if (count != std::string::npos)
				sleeps += std::strtoll(status.c_str() + count + 26, nullptr, 10);
			std::string stat = read_file(task.path().string() + "/stat");
			std::size_t paren = stat.rfind(')');
			char state = paren != std::string::npos && paren + 2 < stat.size()
			                 ? stat[paren + 2]
			                 : '?';
			if (state == 'R')
				return Activity::busy;
			std::istringstream call(read_file(task.path().string() + "/syscall"));
			long number = -1;
			if (state == 'S' && call >> number &&
			    std::find(std::begin(reads), std::end(reads), number) !=
			        std::end(reads))
				reading = true;
		}
	}
	return reading ? Activity::reading : Activity::idle;
}

} // namespace

Outcome run_piped(const Command &command, const std::string &input, const Limits &limits)
{
	Outcome outcome;
	auto started = Clock::now();
	auto deadline = started + std::chrono::duration_cast<Clock::duration>(
	                              std::chrono::duration<double>(limits.timeout));
	Fd in_read, in_write, out_read, out_write, err_read, err_write;
	std::unique_lock lock(spawning);
	if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) ||
	    !make_pipe(err_read, err_write)) {
		outcome.start_error = std::strerror(errno);
		return outcome;
	}
	Child child =
	    start(command, limits, in_read.get(), out_write.get(), err_write.get(), false);
	in_read.reset();
	out_write.reset();
	err_write.reset();
	lock.unlock();
	if (child.pid < 0) {
		outcome.start_error = child.start_error;
		return outcome;
	}
	for (int fd : {in_write.get(), out_read.get(), err_read.get()})
		set_nonblocking(fd);
	if (input.empty())
		in_write.reset();

	std::size_t sent = 0;
	bool killed = false;
	for (;;) {
		pollfd fds[4] = {{in_write.get(), POLLOUT, 0},
		                 {out_read.get(), POLLIN, 0},
		                 {err_read.get(), POLLIN, 0},
		                 {child.exited.get(), POLLIN, 0}};
		int wait = ms_until(deadline);
		if (wait == 0) {
			outcome.end = End::timed_out;
			killed = true;
			break;
		}
		if (poll(fds, 4, wait) < 0 && errno != EINTR)
			break;
		if (in_write && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
			ssize_t n = write(in_write.get(), input.data() + sent,
			                  std::min<std::size_t>(input.size() - sent, 65536));
			if (n > 0)
				sent += static_cast<std::size_t>(n);
			if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size())
				in_write.reset(); // done, or the program stopped reading
		}
		if (out_read && !take(fds[1], outcome.out))
			out_read.reset();
		if (err_read && !take(fds[2], outcome.err))
			err_read.reset();
		if (outcome.out.size() > limits.max_output) {
			outcome.end = End::over_cap;
			killed = true;
			break;
		}
		if (fds[3].revents & POLLIN) {
			// What it wrote before it ended is all in the pipes by now.
			if (out_read)
				drain(out_read.get(), outcome.out);
			if (err_read)
				drain(err_read.get(), outcome.err);
			if (outcome.out.size() > limits.max_output) {
				outcome.end = End::over_cap;
				killed = true;
			}
			break;
		}
	}
	if (killed)
		kill(-child.pid, SIGKILL);
	reap(child, outcome, killed);
	outcome.left_running = end_group(child.pid) && !killed;
	outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
	return outcome;
}

std::vector<Turn> typed_lines(const std::string &input, std::string *why_not)
{
	std::vector<Turn> lines;
	std::size_t start = 0;
	while (start < input.size()) {
		std::size_t end = input.find('\n', start);
		bool whole = end != std::string::npos;
		end = whole ? end + 1 : input.size();
		Turn turn;
		turn.read = input.substr(start, end - start);
		if (turn.read.size() > terminal_line_max) {
			if (why_not)
				*why_not = "line " + std::to_string(lines.size() + 1) +
				           " of the input has " + std::to_string(turn.read.size()) +
				           " bytes, more than the " +
				           std::to_string(terminal_line_max) + " a terminal takes";
			return {};
		}
		for (std::size_t i = 0; i < turn.read.size(); ++i) {
			auto c = static_cast<unsigned char>(turn.read[i]);
			if (whole && i + 1 == turn.read.size())
				turn.keys += '\r'; // Enter
			else if (c < 0x20 || c == 0x7f)
				turn.keys += {ctrl_v, static_cast<char>(c)};
			else
				turn.keys += static_cast<char>(c);
		}
		if (!whole)
			turn.keys += ctrl_d;
		lines.push_back(std::move(turn));
		start = end;
	}
	return lines;
}

std::string on_screen(const std::string &text)
{
	std::string screen;
	screen.reserve(text.size() + text.size() / 16);
	for (char c : text) {
		if (c == '\n')
			screen += '\r';
		screen += c;
	}
	return screen;
}

std::string expected_screen(const std::string &output, const std::vector<Turn> &lines,
                            const std::vector<std::size_t> &turns, std::size_t upto_turn)
{
	std::string text;
	std::size_t done = 0;
	for (std::size_t i = 0; i < upto_turn && i < turns.size(); ++i) {
		std::size_t at = std::clamp(turns[i], done, output.size());
		text.append(output, done, at - done);
		done = at;
		if (i < lines.size())
			text += lines[i].read;
	}
	std::size_t end = upto_turn < turns.size()
	                      ? std::clamp(turns[upto_turn], done, output.size())
	                      : output.size();
	text.append(output, std::min(done, output.size()), end - std::min(done, output.size()));
	return on_screen(text);
}

Outcome run_on_terminal(const Command &command, const std::vector<Turn> &lines,
                        const Limits &limits, const std::string &output,
                        const std::vector<std::size_t> *turns_expected)
{
	Outcome outcome;
	auto started = Clock::now();
	auto deadline = started + std::chrono::duration_cast<Clock::duration>(
	                              std::chrono::duration<double>(limits.timeout));
	int master_fd = -1, slave_fd = -1;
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
	winsize size{24, 80, 0, 0};
	std::unique_lock lock(spawning);
	if (openpty(&master_fd, &slave_fd, nullptr, &modes, &size) != 0) {
		outcome.start_error = std::strerror(errno);
		return outcome;
	}
	Fd master(master_fd), slave(slave_fd), err_read, err_write;
	fcntl(master_fd, F_SETFD, FD_CLOEXEC);
	fcntl(slave_fd, F_SETFD, FD_CLOEXEC);
	// The program's side, held open to the case's end: once the program
	// has closed its own, a read of this side may fail while the last of its
	// output is still on its way.  Opened again rather than kept from
	// openpty, so that it alone is non-blocking and a mark written through
	// it can never stall the checker.
	char name[64];
	Fd held;
	if (ptsname_r(master_fd, name, sizeof name) == 0)
		held.reset(open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
	if (!held) {
		outcome.start_error = std::strerror(errno);
		return outcome;
	}
	if (!make_pipe(err_read, err_write)) {
		outcome.start_error = std::strerror(errno);
		return outcome;
	}
	Child child = start(command, limits, slave_fd, slave_fd, err_write.get(), true);
	slave.reset();
	err_write.reset();
	lock.unlock();
	if (child.pid < 0) {
		outcome.start_error = child.start_error;
		return outcome;
	}
	set_nonblocking(master.get());
	set_nonblocking(err_read.get());

	// The screen is the program's output and the echo of what was typed;
	// `shown` is the output alone, as the program wrote it.
	std::size_t turn = 0, echo_start = 0, end_presses = 0;
	auto typed_at = Clock::now();
	std::string shown;
	auto output_so_far = [&] {
		// Everything after the last echo is output; ONLCR undone.
		std::string text;
		for (std::size_t i = echo_start; i < outcome.screen.size(); ++i)
			if (!(outcome.screen[i] == '\r' && i + 1 < outcome.screen.size() &&
			      outcome.screen[i + 1] == '\n'))
				text += outcome.screen[i];
		return shown + text;
	};
	auto type = [&](const std::string &keys, const std::string &read) {
		shown = output_so_far();
		outcome.turns.push_back(shown.size());
		for (std::size_t done = 0; done < keys.size();) {
			ssize_t n = write(master.get(), keys.data() + done, keys.size() - done);
			if (n > 0)
				done += static_cast<std::size_t>(n);
			else if (n < 0 && errno != EAGAIN && errno != EINTR)
				break;
		}
		echo_start = outcome.screen.size() + on_screen(read).size();
		typed_at = Clock::now();
		++turn;
	};
	// All the program has written, and the echo of what was typed last:
	// that comes from the terminal itself, and may follow the mark.
	auto settle_all = [&] {
		bool open =
		    settle(master.get(), held.get(), outcome.screen, limits.max_output, deadline);
		while (open && outcome.screen.size() < echo_start &&
		       Clock::now() - typed_at < quiet_wait && Clock::now() < deadline) {
			pollfd p{master.get(), POLLIN, 0};
			poll(&p, 1, poll_step_ms);
			open = drain(master.get(), outcome.screen);
		}
		return open;
	};

	bool killed = false, master_open = true;
	auto last_change = Clock::now();
	long long sleeps_when_typed = -1;
	for (;;) {
		pollfd fds[3] = {{master_open ? master.get() : -1, POLLIN, 0},
		                 {err_read.get(), POLLIN, 0},
		                 {child.exited.get(), POLLIN, 0}};
		int wait = ms_until(deadline);
		if (wait == 0) {
			outcome.end = End::timed_out;
			killed = true;
			break;
		}
		int ready = poll(fds, 3, std::min(wait, poll_step_ms));
		std::size_t before = outcome.screen.size();
		if (master_open && !take(fds[0], outcome.screen))
			master_open = false;
		if (err_read && !take(fds[1], outcome.err))
			err_read.reset();
		if (outcome.screen.size() > limits.max_output) {
			outcome.end = End::over_cap;
			killed = true;
			break;
		}
		if (fds[2].revents & POLLIN) {
			if (master_open)
				settle_all();
			break;
		}
		if (outcome.screen.size() != before)
			last_change = Clock::now();
		if (ready > 0 && outcome.screen.size() != before)
			continue; // more may follow at once
		bool guided = turns_expected && turn < turns_expected->size();
		if (!guided && turn >= lines.size() && end_presses >= end_presses_max)
			continue;

		std::string target;
		if (guided) {
			target = expected_screen(output, lines, *turns_expected, turn);
			std::size_t common = std::min(target.size(), outcome.screen.size());
			if (outcome.screen.compare(0, common, target, 0, common) != 0 ||
			    outcome.screen.size() > target.size()) {
				outcome.screen_wrong = true;
				outcome.failed_turn = turn;
				outcome.screen_expected = target;
				killed = true;
				break;
			}
		}
		long long sleeps = 0;
		Activity now = activity(child.pid, sleeps);
		bool reading = now == Activity::reading && sleeps != sleeps_when_typed;
		bool waiting =
		    reading || (now == Activity::idle && Clock::now() - last_change > quiet_wait);
		if (!waiting)
			continue;
		if (master_open && !settle_all())
			master_open = false;
		if (outcome.screen.size() != before) {
			last_change = Clock::now();
			continue;
		}
		if (guided && outcome.screen.size() < target.size()) {
			// Only a program seen in a read is known to wait for input.
			if (!reading)
				continue;
			outcome.screen_short = true;
			outcome.closed_output = !fd_open(child.pid, 1);
			outcome.failed_turn = turn;
			outcome.screen_expected = target;
			killed = true;
			break;
		}
		sleeps_when_typed = sleeps;
		if (turn < lines.size()) {
			type(lines[turn].keys, lines[turn].read);
		} else {
			type(std::string(1, ctrl_d), "");
			++end_presses;
		}
		last_change = Clock::now();
	}
	if (killed)
		kill(-child.pid, SIGKILL);
	reap(child, outcome, killed);
	if (err_read)
		drain(err_read.get(), outcome.err);
	outcome.left_running = end_group(child.pid) && !killed;
	outcome.out = output_so_far();
	outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
	return outcome;
}

} // namespace check
