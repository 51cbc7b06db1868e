#include "keeper.h"

#include "proc.h"
#include "protocol.h"
#include "scratch_directory.h"
#include "syscall_filter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Not every C library declares it.
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// How often a case's memory and processes are counted; more often once it
// holds half the memory it may.
constexpr auto watch_step = std::chrono::milliseconds(10);
constexpr auto watch_step_near = std::chrono::milliseconds(2);
// Descriptors a process of a sandboxed case may hold: each pipe or socket
// holds kernel memory that no process's size shows.
constexpr rlim_t sandboxed_files_open_max = 256;

[[noreturn]] void fail(const std::string &message)
{
	std::string line = "exercise-check: " + message + "\n";
	ssize_t written = write(2, line.data(), line.size());
	static_cast<void>(written);
	_exit(2);
}

struct Setting {
	int socket = -1;
	bool sandboxed = false;
	long uid = -1;
	long gid = -1;
	std::string user;
	std::string scratch;
	std::string runnable;
	std::vector<std::string> readable;
	std::string path;
	std::vector<std::string> argv;
};

// A number on the command line the checker started the keeper with.
long number(const char *text)
{
	char *end = nullptr;
	errno = 0;
	long value = std::strtol(text, &end, 10);
	if (end == text || *end != '\0' || errno != 0)
		fail("the case keeper was started wrongly");
	return value;
}

Setting parse(int argc, char **argv)
{
	Setting setting;
	if (argc < 4)
		fail("the case keeper was started wrongly");
	setting.socket = static_cast<int>(number(argv[2]));
	setting.sandboxed = std::string(argv[3]) == "sandboxed";
	int i = 4;
	for (; i < argc && std::string(argv[i]) != "--"; ++i) {
		std::string word = argv[i];
		if (word == "--as" && i + 3 < argc) {
			setting.uid = number(argv[++i]);
			setting.gid = number(argv[++i]);
			setting.user = argv[++i];
		} else if (word == "--scratch" && i + 1 < argc) {
			setting.scratch = argv[++i];
		} else if (word == "--runnable" && i + 1 < argc) {
			setting.runnable = argv[++i];
		} else if (word == "--readable" && i + 1 < argc) {
			setting.readable.emplace_back(argv[++i]);
		} else {
			fail("the case keeper was started wrongly");
		}
	}
	if (i + 1 >= argc)
		fail("the case keeper was started without a command");
	setting.path = argv[i + 1];
	for (int k = i + 2; k < argc; ++k)
		setting.argv.emplace_back(argv[k]);
	return setting;
}

// Run as root, the checker has the cases run as a user who owns nothing,
// in a user namespace of the keeper's own, where the process limit counts
// this sandbox's processes alone.
void become(const Setting &setting)
{
	auto uid = static_cast<uid_t>(setting.uid);
	auto gid = static_cast<gid_t>(setting.gid);
	if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
	    setresuid(uid, uid, uid) != 0)
		fail(std::string("the case keeper cannot become ") + setting.user + ": " +
		     std::strerror(errno));
	// A change of user clears it; the sandbox goes when its bwrap goes.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (unshare(CLONE_NEWUSER) != 0)
		fail(std::string("user namespaces are switched off, and the sandbox needs them (") +
		     std::strerror(errno) +
		     "): sysctl kernel.unprivileged_userns_clone=1 (Debian's kernels), or "
		     "user.max_user_namespaces above 0, switches them on");
}

// Each file the case is to run or read, as the case's own user sees it.
void check_access(const Setting &setting)
{
	auto check = [&](const std::string &path, int mode) {
		if (access(path.c_str(), mode) == 0)
			return;
		if (setting.uid >= 0)
			fail(path + ": the cases run as the user " + setting.user +
			     ", who may not " + (mode == X_OK ? "run" : "read") +
			     " it: make it and its folders readable by all (chmod a+rX), or run "
			     "the checker as an ordinary user");
		fail(path + ": cannot be " + (mode == X_OK ? "run" : "read") +
		     " in the sandbox: " + std::strerror(errno));
	};
	if (!setting.runnable.empty())
		check(setting.runnable, X_OK);
	for (const auto &path : setting.readable) {
		std::error_code error;
		check(path, std::filesystem::is_directory(path, error) ? R_OK | X_OK : R_OK);
	}
}

struct Usage {
	long long resident = 0; // bytes
	long tasks = 0;
};

long long status_field(const std::string &status, const char *name)
{
	std::size_t at = status.find(name);
	return at == std::string::npos
	           ? 0
	           : std::strtoll(status.c_str() + at + std::strlen(name), nullptr, 10);
}

// What the processes use: memory they have written to, their own or
// shared, and their threads, each of which the process limit counts.
Usage usage_of(const std::vector<pid_t> &processes)
{
	Usage usage;
	for (pid_t pid : processes) {
		std::string status = proc::read_file("/proc/" + std::to_string(pid) + "/status");
		if (status.empty())
			continue;
		usage.resident +=
		    (status_field(status, "\nRssAnon:") + status_field(status, "\nRssShmem:")) *
		    1024;
		usage.tasks += static_cast<long>(std::max(1LL, status_field(status, "\nThreads:")));
	}
	return usage;
}

void set_limit(int resource, long long value, long long hard_extra = 0)
{
	if (value <= 0)
		return;
	rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value + hard_extra)};
	setrlimit(resource, &limit);
}

class Keeper {
public:
	explicit Keeper(Setting setting) : setting_(std::move(setting)) {}
	[[noreturn]] void serve();

private:
	struct Case {
		pid_t program = -1;
		bool ended = false;
		bool reported = false;
		int status = 0;
		rusage usage{};
		Cause cause = Cause::none;
		std::unique_ptr<ScratchDirectory> directory;
	};

	void prepare();
	void run(const Request &request, Fd *fds);
	[[noreturn]] void start_program(const Request &request, Fd *fds, const char *directory,
	                                char **envp, int report);
	bool watch(const Request &request);
	void reap();
	bool has_children() const;
	void end_all();
	void report_end();
	bool disk_full() const;
	long files() const;
	void empty_directories() const;
	[[noreturn]] void quit();

	Setting setting_;
	std::unique_ptr<SyscallFilter> filter_;
	Fd signals_;
	Case case_;
};

void Keeper::prepare()
{
	for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
		(void)std::signal(signal, SIG_IGN);
	fcntl(setting_.socket, F_SETFD, FD_CLOEXEC);
	// Out of the teacher's terminal and process group before anything of a
	// case's runs: what has no controlling terminal cannot type into one.
	if (setsid() < 0)
		fail(std::string("the case keeper cannot leave the checker's terminal: ") +
		     std::strerror(errno));
	if (setting_.sandboxed) {
		// kill(-1) below must end this sandbox's processes and no others.
		if (getpid() != 1)
			fail("the case keeper is not the first process of its sandbox");
		std::string_view why;
		filter_ = make_syscall_filter(why);
		if (!filter_)
			fail(std::string(why) + ", and the sandbox needs its system call filter");
	} else {
		// The parent of all the cases leave behind.
		prctl(PR_SET_CHILD_SUBREAPER, 1);
	}
	if (setting_.uid >= 0)
		become(setting_);
	prctl(PR_SET_DUMPABLE, 0);
	check_access(setting_);
	sigset_t child;
	sigemptyset(&child);
	sigaddset(&child, SIGCHLD);
	sigprocmask(SIG_BLOCK, &child, nullptr);
	signals_.reset(signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK));
	if (!signals_)
		fail(std::string("the case keeper cannot watch its children: ") +
		     std::strerror(errno));
	if (setting_.sandboxed)
		empty_directories();
}

void Keeper::serve()
{
	prepare();
	if (!send_report(setting_.socket, {Said::ready}))
		quit();
	for (;;) {
		Request request;
		Fd fds[3];
		if (!receive_request(setting_.socket, request, fds, 3))
			quit();
		if (request.ask == Ask::run && fds[0] && fds[1] && fds[2])
			run(request, fds);
		else if (request.ask == Ask::finish &&
		         !send_report(setting_.socket, {Said::finished}))
			quit();
	}
}

[[noreturn]] void Keeper::start_program(const Request &request, Fd *fds, const char *directory,
                                        char **envp, int report)
{
	setsid();
	if (request.terminal)
		ioctl(fds[0].get(), TIOCSCTTY, 0);
	for (int fd = 0; fd < 3; ++fd)
		dup2(fds[fd].get(), fd);
	// Every other descriptor of the keeper's closes on exec; one it was
	// started with might not.
	if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
		for (int fd = 3; fd < 1024; ++fd)
			if (fd != report)
				fcntl(fd, F_SETFD, FD_CLOEXEC);
	struct sigaction plain {};
	plain.sa_handler = SIG_DFL;
	for (int signal = 1; signal < NSIG; ++signal)
		sigaction(signal, &plain, nullptr);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	int error = 0;
	if (chdir(directory) == 0) {
		// SIGXCPU at the limit; SIGKILL a second later if it is caught.
		set_limit(RLIMIT_CPU, request.cpu_seconds, 1);
		set_limit(RLIMIT_FSIZE, request.file_size);
		set_limit(RLIMIT_NPROC, request.process_limit);
		rlimit none_at_all{0, 0};
		setrlimit(RLIMIT_CORE, &none_at_all);
		if (setting_.sandboxed) {
			rlimit open{sandboxed_files_open_max, sandboxed_files_open_max};
			setrlimit(RLIMIT_NOFILE, &open);
			error = filter_->load();
		}
		if (error == 0) {
			std::vector<char *> argv;
			for (auto &arg : setting_.argv)
				argv.push_back(arg.data());
			argv.push_back(nullptr);
			execve(setting_.path.c_str(), argv.data(), envp);
		}
	}
	if (error == 0)
		error = errno;
	ssize_t written = write(report, &error, sizeof error);
	static_cast<void>(written);
	_exit(127);
}

void Keeper::run(const Request &request, Fd *fds)
{
	case_ = Case{};
	std::string directory = case_home;
	std::vector<std::string> environment;
	std::vector<char *> envp;
	char **env = environ;
	int error = 0;
	if (!setting_.sandboxed) {
		case_.directory = std::make_unique<ScratchDirectory>(setting_.scratch, "case.");
		directory = case_.directory->path();
		if (directory.empty())
			error = errno;
		// The shell's idea of the working directory, which it takes from
		// PWD when that names the same directory.
		for (char **entry = environ; entry && *entry; ++entry)
			if (std::strncmp(*entry, "PWD=", 4) != 0)
				environment.emplace_back(*entry);
		environment.push_back("PWD=" + directory);
		for (auto &entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		env = envp.data();
	}
	Fd report_read, report_write;
	if (error == 0 && !make_pipe(report_read, report_write))
		error = errno;
	if (error == 0) {
		case_.program = fork();
		if (case_.program == 0)
			start_program(request, fds, directory.c_str(), env, report_write.get());
		if (case_.program < 0)
			error = errno;
	}
	report_write.reset();
	for (int fd = 0; fd < 3; ++fd)
		fds[fd].reset();
	if (case_.program > 0) {
		int reported = 0;
		ssize_t n;
		while ((n = read(report_read.get(), &reported, sizeof reported)) < 0 &&
		       errno == EINTR) {
		}
		if (n == sizeof reported)
			error = reported;
	}
	report_read.reset();
	if (!send_report(setting_.socket, {Said::started, error, case_.program}))
		quit();
	if (error != 0)
		case_.reported = true; // there is no end to tell
	bool finish = watch(request);
	reap();
	bool left = case_.ended && case_.cause == Cause::none && has_children();
	end_all();
	report_end();
	bool full = disk_full();
	if (setting_.sandboxed)
		empty_directories();
	case_.directory.reset();
	if (!finish || !send_report(setting_.socket, {Said::finished, left ? 1 : 0, full ? 1 : 0}))
		quit();
}

// Until the checker asks for the case to be finished: the program's end
// told as soon as it comes, the limits the keeper counts held.  False if
// the checker is gone.
bool Keeper::watch(const Request &request)
{
	bool counting = request.memory > 0 || request.processes > 0 || setting_.sandboxed;
	auto next = Clock::now();
	for (;;) {
		int wait = -1;
		if (counting && case_.cause == Cause::none)
			wait = static_cast<int>(std::max<long long>(
			    0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now())
			           .count()));
		pollfd fds[2] = {{setting_.socket, POLLIN, 0}, {signals_.get(), POLLIN, 0}};
		poll(fds, 2, wait);
		if (fds[1].revents != 0) {
			signalfd_siginfo info;
			while (read(signals_.get(), &info, sizeof info) > 0) {
			}
		}
		reap();
		// What the program leaves as it ends is counted before its end is
		// told: a bomb whose first process has ended is a bomb all the same.
		bool ending = case_.ended && !case_.reported;
		if (counting && case_.cause == Cause::none && (ending || Clock::now() >= next)) {
			Usage usage = usage_of(proc::descendants(getpid()));
			if (request.memory > 0 && usage.resident > request.memory)
				case_.cause = Cause::memory;
			else if (request.processes > 0 && usage.tasks > request.processes)
				case_.cause = Cause::processes;
			else if (setting_.sandboxed && files() > case_files_max)
				case_.cause = Cause::files;
			if (case_.cause != Cause::none)
				end_all();
			next = Clock::now() +
			       (usage.resident > request.memory / 2 ? watch_step_near : watch_step);
		}
		report_end();
		if (fds[0].revents != 0) {
			Request next_request;
			return receive_request(setting_.socket, next_request, nullptr, 0) &&
			       next_request.ask == Ask::finish;
		}
	}
}

// Every child that has ended, the program's end kept.
void Keeper::reap()
{
	for (;;) {
		siginfo_t info{};
		if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
			return;
		if (info.si_pid == case_.program && !case_.ended) {
			wait4(case_.program, &case_.status, 0, &case_.usage);
			case_.ended = true;
		} else {
			waitpid(info.si_pid, nullptr, 0);
		}
	}
}

bool Keeper::has_children() const
{
	siginfo_t info{};
	return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Everything below the keeper comes back to it as its parent dies, so
// killing all it can see, again until it has no child left, ends it all.
// In the sandbox, kill(-1) from its first process reaches every other
// process in it at once.
void Keeper::end_all()
{
	for (int round = 0;; ++round) {
		reap();
		if (!has_children())
			return;
		if (setting_.sandboxed) {
			kill(-1, SIGKILL);
		} else {
			for (pid_t pid : proc::descendants(getpid()))
				if (pid > 1)
					kill(pid, SIGKILL);
		}
		siginfo_t info{};
		if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && round > 10000)
			return;
	}
}

void Keeper::report_end()
{
	if (!case_.ended || case_.reported)
		return;
	case_.reported = true;
	Report report{Said::ended};
	report.first = WIFEXITED(case_.status) ? CLD_EXITED : CLD_KILLED;
	report.second =
	    WIFEXITED(case_.status) ? WEXITSTATUS(case_.status) : WTERMSIG(case_.status);
	report.cause = case_.cause;
	report.cpu_ms = (case_.usage.ru_utime.tv_sec + case_.usage.ru_stime.tv_sec) * 1000LL +
	                (case_.usage.ru_utime.tv_usec + case_.usage.ru_stime.tv_usec) / 1000;
	if (!send_report(setting_.socket, report))
		quit();
}

bool Keeper::disk_full() const
{
	if (!setting_.sandboxed)
		return false;
	for (const char *directory : {case_home, case_tmp}) {
		struct statvfs disk {};
		if (statvfs(directory, &disk) == 0 && disk.f_bavail == 0)
			return true;
	}
	return false;
}

long Keeper::files() const
{
	long count = 0;
	for (const char *directory : {case_home, case_tmp}) {
		struct statvfs disk {};
		if (statvfs(directory, &disk) == 0)
			count += static_cast<long>(disk.f_files - disk.f_ffree);
	}
	return count;
}

void Keeper::empty_directories() const
{
	for (const char *directory : {case_home, case_tmp})
		empty_folder(directory);
}

// The checker is gone, or cannot be told: nothing of the case may stay.
void Keeper::quit()
{
	end_all();
	_exit(0);
}

} // namespace

void keeper_main(int argc, char **argv)
{
	Keeper(parse(argc, argv)).serve();
}

} // namespace check
