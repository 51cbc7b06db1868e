#include "supervise.h"

#include "keeper.h"
#include "proc.h"
#include "protocol.h"
#include "sandbox.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Not every C library declares it.
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace check {

namespace {

// A sandbox is made in milliseconds, but a loaded machine may take far
// longer.
constexpr int ready_ms_max = 120000;

// The keepers and the bwraps they run under, which end_strays leaves
// alone; held while one is started and entered, and while strays are
// sought among the checker's children.
std::mutex keeping;
std::vector<pid_t> keepers;

// RLIMIT_NPROC counts every process of the user, not those of one case,
// unless the case has a user namespace of its own, as in the sandbox.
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

// A keeper's standard input and output are /dev/null, its standard error
// `errors`, and descriptor 3 its socket; it has no other.
pid_t spawn(const std::vector<std::string> &words, int errors, int socket)
{
	// Each above 3, so that no dup2 below lands on its own number, which
	// would leave it closed on exec.
	Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
	Fd high_null(fcntl(null.get(), F_DUPFD_CLOEXEC, 10));
	Fd high_errors(fcntl(errors, F_DUPFD_CLOEXEC, 10));
	Fd high_socket(fcntl(socket, F_DUPFD_CLOEXEC, 10));
	if (!high_null || !high_errors || !high_socket)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, high_null.get(), 0);
	posix_spawn_file_actions_adddup2(&actions, high_null.get(), 1);
	posix_spawn_file_actions_adddup2(&actions, high_errors.get(), 2);
	posix_spawn_file_actions_adddup2(&actions, high_socket.get(), 3);
	posix_spawn_file_actions_addclosefrom_np(&actions, 4);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	std::vector<char *> argv;
	argv.reserve(words.size() + 1);
	for (const auto &word : words)
		argv.push_back(const_cast<char *>(word.c_str()));
	argv.push_back(nullptr);
	pid_t pid = -1;
	int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	errno = error;
	return error == 0 ? pid : -1;
}

void forget(pid_t pid)
{
	std::lock_guard lock(keeping);
	keepers.erase(std::remove(keepers.begin(), keepers.end(), pid), keepers.end());
}

// What is left on a pipe whose writers are gone or going.
std::string drain(int fd)
{
	std::string text;
	set_nonblocking(fd);
	for (int tries = 0; tries < 200 && text.size() < 4096; ++tries) {
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 10) <= 0)
			continue;
		if (read_available(fd, text, 4096) == Stream::ended)
			break;
	}
	return text;
}

} // namespace

Supervisor::Supervisor(Command command, const Setting &setting)
    : command_(std::move(command)), setting_(setting)
{}

Supervisor::~Supervisor()
{
	close();
}

void Supervisor::launch()
{
	Fd mine, theirs, errors_read, errors_write;
	if (!make_socket_pair(mine, theirs) || !make_pipe(errors_read, errors_write))
		throw std::runtime_error(std::string("cannot start the cases: ") +
		                         std::strerror(errno));
	std::vector<std::string> words;
	if (setting_.sandbox) {
		words = setting_.sandbox->bwrap;
		words.insert(words.end(), {"3", "sandboxed"});
		words.insert(words.end(), setting_.sandbox->keeper.begin(),
		             setting_.sandbox->keeper.end());
	} else {
		words = {proc::own_executable(),
		         keeper_argument,
		         "3",
		         "plain",
		         "--scratch",
		         setting_.scratch,
		         "--",
		         command_.path};
		words.insert(words.end(), command_.argv.begin(), command_.argv.end());
	}
	{
		std::lock_guard lock(keeping);
		child_ = spawn(words, errors_write.get(), theirs.get());
		if (child_ > 0)
			keepers.push_back(child_);
	}
	int error = errno;
	errors_write.reset();
	theirs.reset();
	if (child_ < 0)
		throw SandboxError(std::string("cannot start ") + words[0] + ": " +
		                   std::strerror(error));
	pollfd p{mine.get(), POLLIN, 0};
	int ready;
	while ((ready = poll(&p, 1, ready_ms_max)) < 0 && errno == EINTR) {
	}
	Report report;
	if (ready > 0 && receive_report(mine.get(), report) && report.said == Said::ready) {
		socket_ = std::move(mine);
		std::vector<pid_t> below = proc::children(child_);
		keeper_ = !setting_.sandbox ? child_ : below.empty() ? -1 : below.front();
		return;
	}
	mine.reset();
	kill(child_, SIGKILL);
	int status = 0;
	while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
	}
	forget(child_);
	child_ = -1;
	std::string said = drain(errors_read.get());
	if (said.empty() && ready == 0)
		said = "bwrap did not start the sandbox in " + std::to_string(ready_ms_max / 1000) +
		       " s";
	throw SandboxError(setting_.sandbox ? sandbox_failure(said)
	                                    : "the cases' keeper cannot start: " +
	                                          said.substr(0, said.find('\n')));
}

void Supervisor::close()
{
	if (child_ < 0)
		return;
	socket_.reset();
	while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
	}
	forget(child_);
	child_ = -1;
	keeper_ = -1;
}

std::unique_ptr<Supervised> Supervisor::start(const Limits &limits, const Standard &standard)
{
	Request request;
	request.ask = Ask::run;
	request.terminal = standard.terminal ? 1 : 0;
	request.cpu_seconds = limits.cpu_seconds;
	request.file_size = limits.file_size;
	request.memory = limits.memory;
	request.processes = limits.processes;
	// The keeper counts as one in the sandbox's own user namespace.  Twice
	// the limit may be started, so that a bomb is still over it when the
	// keeper counts, even once the process that started them has ended.
	if (limits.processes > 0)
		request.process_limit = setting_.sandbox ? 2 * limits.processes + 2
		                                         : user_processes() + limits.processes;
	int fds[3] = {standard.in, standard.out, standard.err};
	for (int attempt = 0; attempt < 2; ++attempt) {
		if (!socket_)
			launch();
		if (send_request(socket_.get(), request, fds, 3))
			return std::make_unique<Supervised>(*this, socket_.get());
		close(); // the keeper is gone: a new one
	}
	throw std::runtime_error("the cases' keeper cannot be reached");
}

Supervised::Supervised(Supervisor &supervisor, int socket)
    : supervisor_(supervisor), socket_(socket)
{
	Report report;
	if (!receive_report(socket_, report) || report.said != Said::started) {
		error_ = EAGAIN;
		lost_ = true;
		return;
	}
	error_ = report.first;
	inner_pid_ = report.second;
}

Supervised::~Supervised()
{
	finish();
}

pid_t Supervised::pid() const
{
	if (pid_ < 0 && inner_pid_ > 0)
		pid_ = supervisor_.setting_.sandbox
		           ? proc::outer_pid(supervisor_.keeper_, inner_pid_)
		           : inner_pid_;
	return pid_;
}

bool Supervised::ended(Outcome &outcome)
{
	Report report;
	while (!lost_ && receive_report(socket_, report)) {
		if (report.said != Said::ended)
			continue;
		outcome.end = report.first == CLD_EXITED ? End::exited : End::signalled;
		outcome.status = report.second;
		outcome.cpu_seconds = static_cast<double>(report.cpu_ms) / 1000;
		if (report.cause == Cause::memory)
			outcome.end = End::memory_over_limit;
		else if (report.cause == Cause::processes)
			outcome.end = End::processes_over_limit;
		else if (report.cause == Cause::files)
			outcome.end = End::files_over_limit;
		return true;
	}
	lost_ = true;
	return false;
}

std::vector<pid_t> Supervised::processes() const
{
	pid_t keeper = supervisor_.keeper_;
	return keeper > 0 ? proc::descendants(keeper) : std::vector<pid_t>{};
}

bool Supervised::finish()
{
	if (finished_)
		return left_running_;
	finished_ = true;
	bool told = false;
	if (!lost_ && send_request(socket_, {Ask::finish})) {
		for (Report report; !told && receive_report(socket_, report);) {
			if (report.said == Said::finished) {
				left_running_ = report.first != 0;
				disk_full_ = report.second != 0;
				told = true;
			}
		}
	}
	if (!told) {
		lost_ = true;
		supervisor_.close();
		end_strays();
	}
	return left_running_;
}

void Supervised::finish(Outcome &outcome, bool killed)
{
	bool left = finish();
	outcome.left_running = left && !killed;
	outcome.disk_full = disk_full_;
	if (lost_)
		outcome.end = End::supervision_lost;
}

void end_strays()
{
	std::lock_guard lock(keeping);
	for (int round = 0; round < 1000; ++round) {
		std::vector<pid_t> strays;
		for (pid_t child : proc::children(getpid()))
			if (std::find(keepers.begin(), keepers.end(), child) == keepers.end())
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
