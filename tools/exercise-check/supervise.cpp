#include "supervise.h"

#include "proc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Not every C library declares it.
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace check {

namespace {

// What the supervisor tells the checker, each in one write.
struct Event {
	int kind;
	int first;
	int second;
};
enum EventKind : int {
	program_started = 1, // its pid, and errno if exec failed
	program_ended = 2,   // si_code and si_status of its end
	case_finished = 3,   // whether something it started still ran
};

// Everything the supervisor and the program need, made before fork: the
// supervisor is a fork of a process with threads that never calls exec, so
// it may make only async-signal-safe calls, and allocates nothing.
struct Plan {
	const char *path;
	char *const *argv;
	char *const *envp;
	const char *directory;
	Standard standard;
	int command; // read end: closed by the checker when the case is to end
	int events;  // write end
	long cpu_seconds;
	long long memory;
	long long file_size;
	long processes;
};

// Held while a supervisor is forked and entered in `supervisors`, and while
// strays are sought among the checker's children.
std::mutex supervising;
std::vector<pid_t> supervisors;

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

// From here to the end of `supervise`, async-signal-safe code only.

void send(int fd, int kind, int first, int second)
{
	Event event{kind, first, second};
	while (write(fd, &event, sizeof event) < 0 && errno == EINTR) {
	}
}

void close_from(unsigned first, unsigned last)
{
	if (first > last)
		return;
	if (syscall(SYS_close_range, first, last, 0) == 0)
		return;
	rlimit files{};
	getrlimit(RLIMIT_NOFILE, &files);
	rlim_t end = std::min<rlim_t>(files.rlim_cur, 65536);
	for (rlim_t fd = first; fd <= last && fd < end; ++fd)
		close(static_cast<int>(fd));
}

// Closes every descriptor from 3 up but those in `keep`.
void close_all_but(int *keep, int count)
{
	std::sort(keep, keep + count);
	unsigned from = 3;
	for (int i = 0; i < count; ++i) {
		if (keep[i] < static_cast<int>(from))
			continue;
		close_from(from, static_cast<unsigned>(keep[i]) - 1);
		from = static_cast<unsigned>(keep[i]) + 1;
	}
	close_from(from, ~0u);
}

char *put_number(char *p, long n)
{
	char digits[24];
	int count = 0;
	do {
		digits[count++] = static_cast<char>('0' + n % 10);
		n /= 10;
	} while (n > 0);
	while (count > 0)
		*p++ = digits[--count];
	*p = '\0';
	return p;
}

char *put_text(char *p, const char *text)
{
	while (*text)
		*p++ = *text++;
	*p = '\0';
	return p;
}

// The threads of `pid`.
int threads_of(pid_t pid, pid_t *out, int room)
{
	char path[64];
	put_text(put_number(put_text(path, "/proc/"), pid), "/task");
	int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	int count = 0;
	alignas(8) char buffer[4096];
	for (long n; (n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
		for (long at = 0; at < n;) {
			unsigned short length = 0;
			std::memcpy(&length, buffer + at + 16, sizeof length); // d_reclen
			const char *name = buffer + at + 19;                   // d_name
			if (*name >= '0' && *name <= '9' && count < room) {
				long tid = 0;
				for (; *name >= '0' && *name <= '9'; ++name)
					tid = tid * 10 + (*name - '0');
				out[count++] = static_cast<pid_t>(tid);
			}
			at += length;
		}
	}
	close(fd);
	return count;
}

// Every process below this one, as many as `room` holds.
int descendants_of_self(pid_t *out, int room)
{
	int count = 0;
	pid_t self = getpid();
	for (int i = -1; i < count; ++i) {
		pid_t parent = i < 0 ? self : out[i];
		pid_t threads[64];
		int thread_count = threads_of(parent, threads, 64);
		for (int t = 0; t < thread_count; ++t) {
			char path[96];
			char *p = put_number(put_text(path, "/proc/"), parent);
			p = put_number(put_text(p, "/task/"), threads[t]);
			put_text(p, "/children");
			int fd = open(path, O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				continue;
			char text[2048];
			ssize_t n = read(fd, text, sizeof text - 1);
			close(fd);
			long pid = -1;
			for (ssize_t k = 0; k <= n; ++k) {
				if (k < n && text[k] >= '0' && text[k] <= '9') {
					pid = (pid < 0 ? 0 : pid * 10) + (text[k] - '0');
					continue;
				}
				bool seen = false;
				for (int j = 0; j < count && !seen; ++j)
					seen = out[j] == pid;
				if (pid > 0 && !seen && count < room)
					out[count++] = static_cast<pid_t>(pid);
				pid = -1;
			}
		}
	}
	return count;
}

void reap_ended()
{
	siginfo_t info{};
	while (waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0)
		info = {};
}

bool has_children()
{
	siginfo_t info{};
	return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Everything below the supervisor comes back to it as its parent dies, so
// killing all it can see, again until it has no child left, ends it all.
void end_all()
{
	pid_t found[1024];
	for (int round = 0;; ++round) {
		reap_ended();
		if (!has_children())
			return;
		int count = descendants_of_self(found, 1024);
		for (int i = 0; i < count; ++i)
			if (found[i] > 0)
				kill(found[i], SIGKILL);
		if (count > 0) {
			siginfo_t info{};
			waitid(P_ALL, 0, &info, WEXITED);
		} else if (round > 10000) {
			return; // /proc shows nothing: give up rather than hang
		} else {
			timespec pause{0, 1000000};
			nanosleep(&pause, nullptr);
		}
	}
}

void set_limit(int resource, long long value, long long hard_extra = 0)
{
	if (value <= 0)
		return;
	rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value + hard_extra)};
	setrlimit(resource, &limit);
}

[[noreturn]] void start_program(const Plan &plan, int report)
{
	setsid();
	if (plan.standard.terminal)
		ioctl(plan.standard.in, TIOCSCTTY, 0);
	dup2(plan.standard.in, 0);
	dup2(plan.standard.out, 1);
	dup2(plan.standard.err, 2);
	int keep[] = {report};
	close_all_but(keep, 1);
	struct sigaction plain {};
	plain.sa_handler = SIG_DFL;
	for (int signal = 1; signal < NSIG; ++signal)
		sigaction(signal, &plain, nullptr);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	if (chdir(plan.directory) == 0) {
		// SIGXCPU at the limit; SIGKILL a second later if it is caught.
		set_limit(RLIMIT_CPU, plan.cpu_seconds, 1);
		set_limit(RLIMIT_AS, plan.memory);
		set_limit(RLIMIT_FSIZE, plan.file_size);
		set_limit(RLIMIT_NPROC, plan.processes);
		execve(plan.path, plan.argv, plan.envp);
	}
	int error = errno;
	ssize_t written = write(report, &error, sizeof error);
	static_cast<void>(written);
	_exit(127);
}

[[noreturn]] void supervise(const Plan &plan)
{
	int keep[] = {plan.standard.in, plan.standard.out, plan.standard.err, plan.command,
	              plan.events};
	close_all_but(keep, 5);
	struct sigaction ignore {};
	ignore.sa_handler = SIG_IGN;
	for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
		sigaction(signal, &ignore, nullptr);
	// Out of the teacher's terminal and process group: the checker alone
	// decides its end.
	setsid();
	prctl(PR_SET_CHILD_SUBREAPER, 1);

	int report[2];
	pid_t pid = -1;
	int error = 0;
	if (pipe2(report, O_CLOEXEC) != 0) {
		error = errno;
	} else {
		pid = fork();
		if (pid == 0)
			start_program(plan, report[1]);
		error = pid < 0 ? errno : 0;
		close(report[1]);
		int reported = 0;
		ssize_t n;
		while ((n = read(report[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
		}
		if (n == sizeof reported)
			error = reported;
		close(report[0]);
	}
	close(plan.standard.in);
	if (plan.standard.out != plan.standard.in)
		close(plan.standard.out);
	if (plan.standard.err != plan.standard.in && plan.standard.err != plan.standard.out)
		close(plan.standard.err);
	send(plan.events, program_started, pid, error == 0 && pid < 0 ? EAGAIN : error);

	int pidfd = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
	bool ended = pid <= 0;
	for (;;) {
		pollfd fds[2] = {{plan.command, POLLIN, 0}, {ended ? -1 : pidfd, POLLIN, 0}};
		// Without pidfds (Linux before 5.3), the end is looked for often.
		int wait = !ended && pidfd < 0 ? 5 : -1;
		if (poll(fds, 2, wait) < 0 && errno != EINTR)
			break;
		if (!ended && (pidfd < 0 || (fds[1].revents & POLLIN))) {
			siginfo_t info{};
			int options = WEXITED | (pidfd < 0 ? WNOHANG : 0);
			if (waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0 &&
			    info.si_pid == pid) {
				ended = true;
				send(plan.events, program_ended, info.si_code, info.si_status);
			}
		}
		if (fds[0].revents != 0)
			break; // told to end the case, or the checker is gone
	}
	bool left = false;
	if (ended && pid > 0) {
		reap_ended();
		left = has_children();
	}
	end_all();
	send(plan.events, case_finished, left ? 1 : 0, 0);
	_exit(0);
}

// The async-signal-safe part ends here.

bool read_event(int fd, Event &event)
{
	ssize_t n;
	while ((n = read(fd, &event, sizeof event)) < 0 && errno == EINTR) {
	}
	return n == sizeof event;
}

std::atomic<int> stop_signal{0};

struct StopPipe {
	Fd read_end, write_end;
	StopPipe() { make_pipe(read_end, write_end); }
};

StopPipe &stop_pipe()
{
	static StopPipe pipe;
	return pipe;
}

} // namespace

Supervised::Supervised(const Command &command, const Limits &limits, const Standard &standard,
                       const std::string &directory)
{
	std::vector<char *> argv;
	argv.reserve(command.argv.size() + 1);
	for (const auto &arg : command.argv)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	// The shell's idea of the working directory, which it takes from PWD
	// when that names the same directory.
	std::vector<std::string> environment;
	for (char **entry = environ; entry && *entry; ++entry)
		if (std::strncmp(*entry, "PWD=", 4) != 0)
			environment.emplace_back(*entry);
	environment.push_back("PWD=" + directory);
	std::vector<char *> envp;
	envp.reserve(environment.size() + 1);
	for (auto &entry : environment)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	Fd command_read, events_write;
	stop_pipe();
	if (!make_pipe(command_read, command_) || !make_pipe(events_, events_write)) {
		error_ = errno;
		return;
	}
	Plan plan{command.path.c_str(),
	          argv.data(),
	          envp.data(),
	          directory.c_str(),
	          standard,
	          command_read.get(),
	          events_write.get(),
	          limits.cpu_seconds,
	          limits.memory,
	          limits.file_size,
	          limits.processes > 0 ? user_processes() + limits.processes : 0};
	{
		std::lock_guard lock(supervising);
		supervisor_ = fork();
		if (supervisor_ == 0)
			supervise(plan);
		if (supervisor_ < 0) {
			error_ = errno;
			return;
		}
		supervisors.push_back(supervisor_);
	}
	command_read.reset();
	events_write.reset();
	Event event{};
	if (!read_event(events_.get(), event) || event.kind != program_started) {
		error_ = EAGAIN;
		lost_ = true;
		return;
	}
	pid_ = event.first;
	error_ = event.second;
}

Supervised::~Supervised()
{
	finish();
}

bool Supervised::ended(siginfo_t &how)
{
	Event event{};
	if (!read_event(events_.get(), event) || event.kind != program_ended) {
		lost_ = true;
		return false;
	}
	how = {};
	how.si_code = event.first;
	how.si_status = event.second;
	return true;
}

std::vector<pid_t> Supervised::processes() const
{
	return supervisor_ > 0 ? proc::descendants(supervisor_) : std::vector<pid_t>{};
}

bool Supervised::finish()
{
	if (finished_ || supervisor_ < 0)
		return left_running_;
	finished_ = true;
	command_.reset();
	bool told = false;
	for (Event event{}; !told && read_event(events_.get(), event);) {
		if (event.kind == case_finished) {
			left_running_ = event.first != 0;
			told = true;
		}
	}
	while (waitpid(supervisor_, nullptr, 0) < 0 && errno == EINTR) {
	}
	{
		std::lock_guard lock(supervising);
		supervisors.erase(std::remove(supervisors.begin(), supervisors.end(), supervisor_),
		                  supervisors.end());
	}
	if (!told) {
		lost_ = true;
		end_strays();
	}
	return left_running_;
}

Deadline::Deadline(double seconds)
    : start_(Clock::now()),
      end_(start_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
      last_(start_ + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(10 * seconds)))
{}

int Deadline::ms_left(int most) const
{
	auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
	return static_cast<int>(std::clamp<long long>(left, 0, most));
}

bool Deadline::out_of_time(bool working)
{
	auto now = Clock::now();
	if (now < end_)
		return false;
	if (!working || now >= last_)
		return true;
	end_ = now + std::chrono::milliseconds(250);
	return false;
}

double Deadline::seconds() const
{
	return std::chrono::duration<double>(Clock::now() - start_).count();
}

namespace {

// A program may have taken the permissions off its own files and folders.
void remove_tree(const std::filesystem::path &path)
{
	namespace fs = std::filesystem;
	std::error_code error;
	if (fs::symlink_status(path, error).type() == fs::file_type::directory) {
		fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
		std::vector<fs::path> entries;
		for (const auto &entry : fs::directory_iterator(path, error))
			entries.push_back(entry.path());
		for (const auto &entry : entries)
			remove_tree(entry);
	}
	fs::remove(path, error);
}

} // namespace

ScratchDirectory::ScratchDirectory(const std::string &parent, const std::string &prefix)
{
	std::string pattern = parent + "/" + prefix + "XXXXXX";
	if (mkdtemp(pattern.data()))
		path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
	if (!path_.empty())
		remove_tree(path_);
}

void request_stop(int signal)
{
	int expected = 0;
	if (stop_signal.compare_exchange_strong(expected, signal))
		stop_pipe().write_end.reset();
}

int stop_requested()
{
	return stop_signal.load();
}

int stop_notice()
{
	return stop_pipe().read_end.get();
}

void end_strays()
{
	std::lock_guard lock(supervising);
	for (int round = 0; round < 1000; ++round) {
		std::vector<pid_t> strays;
		for (pid_t child : proc::children(getpid()))
			if (std::find(supervisors.begin(), supervisors.end(), child) ==
			    supervisors.end())
				strays.push_back(child);
		if (strays.empty())
			return;
		// What is below a stray comes back to the checker as it dies.
		// Only ever a process of its own: a pid of 0 or -1 would signal
		// many more.
		for (pid_t pid : strays) {
			for (pid_t below : proc::descendants(pid))
				if (below > 0)
					kill(below, SIGKILL);
			if (pid > 0)
				kill(pid, SIGKILL);
		}
		for (pid_t pid : strays)
			waitpid(pid, nullptr, 0);
	}
}

} // namespace check
