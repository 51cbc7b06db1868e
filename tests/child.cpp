/*
 * Runs a program as a child process and exchanges data with it through non-blocking pipes. The
 * constructor makes the pipes and forks; the child half arranges its standard streams and execs,
 * while the parent keeps the opposite ends. Sending, collecting and finishing are loops around
 * pump, which does one poll round and appends what arrives to the two output strings. A descriptor
 * of -1 stands for closed, and a process id of -1 for no child left to reap.
 */
#include "child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void close_fd(int &fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(const ChildSetup &setup, char *const argv[], int in, int out,
                                 int err)
{
	// An ignored signal stays ignored across exec, and the constructor has ignored SIGPIPE in the
	// parent, so the default has to be restored explicitly.
	static_cast<void>(signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL));
	// A file over its size limit should fail the write, not kill the writer.
	if (setup.file_size_limit >= 0)
		static_cast<void>(signal(SIGXFSZ, SIG_IGN));
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);

	// The copies dup2 makes lack the close-on-exec flag, so they survive execv although the pipe
	// ends themselves do not.
	dup2(err, 2);
	switch (setup.input) {
	case InputEnd::pipe:
		dup2(in, 0);
		break;
	case InputEnd::closed:
		close(0);
		break;
	case InputEnd::dev_null:
		dup2(open("/dev/null", O_RDONLY), 0);
		break;
	}
	switch (setup.output) {
	case OutputEnd::pipe:
		dup2(out, 1);
		break;
	case OutputEnd::closed:
		close(1);
		break;
	case OutputEnd::dev_full:
		dup2(open("/dev/full", O_WRONLY), 1);
		break;
	case OutputEnd::file:
		dup2(open(setup.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
		if (setup.file_size_limit >= 0) {
			rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
			             static_cast<rlim_t>(setup.file_size_limit)};
			setrlimit(RLIMIT_FSIZE, &limit);
		}
		break;
	}
	close_range(3, ~0u, 0);
	execv(argv[0], argv);
	// _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
	// would otherwise be written twice.
	_exit(127);
}

} // namespace

Clock::time_point seconds_from_now(double seconds)
{
	return Clock::now() +
	       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Child::Child(const ChildSetup &setup)
{
	// Input the child never reads must not kill the test.
	static_cast<void>(signal(SIGPIPE, SIG_IGN));

	int in[2], out[2], err[2];
	if (pipe2(in, O_CLOEXEC) != 0)
		return;
	if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
		close(in[0]);
		close(in[1]);
		return;
	}
	// Built before the fork because allocating memory is not async-signal-safe. The pointers
	// borrow the strings in setup.
	std::vector<char *> argv;
	for (const auto &arg : setup.argv)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	pid_ = fork();
	if (pid_ == 0)
		become_program(setup, argv.data(), in[0], out[1], err[1]);
	// While the parent held its own copy of a write end, reading that pipe would never meet the
	// end.
	close(in[0]);
	close(out[1]);
	close(err[1]);
	in_ = in[1];
	out_fd_ = out[0];
	err_fd_ = err[0];
	if (setup.input != InputEnd::pipe)
		close_fd(in_);
	if (setup.output != OutputEnd::pipe)
		close_fd(out_fd_);
	for (int fd : {in_, out_fd_, err_fd_})
		if (fd >= 0)
			fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Child::~Child()
{
	if (pid_ > 0)
		finish(Clock::now());
	close_fd(in_);
	close_fd(out_fd_);
	close_fd(err_fd_);
}

// One round of waiting: writes what it can of *input, reads what has come.
// Returns false once nothing is left to wait for or the deadline passed.
bool Child::pump(Clock::time_point deadline, std::string_view *input)
{
	// Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
	auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
	if (left.count() <= 0)
		return false;
	bool writing = input != nullptr && in_ >= 0 && !input->empty();
	// poll skips negative descriptors, so closed streams can keep their slots.
	pollfd fds[3] = {
	    {writing ? in_ : -1, POLLOUT, 0}, {out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
	if (fds[0].fd < 0 && out_fd_ < 0 && err_fd_ < 0)
		return false;
	int ready = poll(fds, 3, static_cast<int>(left.count()));
	if (ready < 0)
		return errno == EINTR;
	// Any event counts, including an error: the write then fails and the rest of the input is
	// dropped.
	if (writing && fds[0].revents != 0) {
		ssize_t n = write(in_, input->data(), input->size());
		if (n > 0)
			input->remove_prefix(static_cast<std::size_t>(n));
		else if (n < 0 && errno != EAGAIN && errno != EINTR)
			input->remove_prefix(input->size()); // the child has stopped reading
	}
	for (auto [fd, text] : {std::pair{&out_fd_, &out_}, {&err_fd_, &err_}}) {
		pollfd &p = fds[fd == &out_fd_ ? 1 : 2];
		if (*fd < 0 || p.revents == 0)
			continue;
		char buffer[65536];
		ssize_t n = read(*fd, buffer, sizeof buffer);
		if (n > 0)
			text->append(buffer, static_cast<std::size_t>(n));
		else if (n == 0 || (errno != EAGAIN && errno != EINTR))
			close_fd(*fd);
	}
	return true;
}

void Child::send(std::string_view input, Clock::time_point deadline)
{
	while (in_ >= 0 && !input.empty() && pump(deadline, &input)) {
	}
}

void Child::close_input()
{
	close_fd(in_);
}

void Child::collect(std::size_t size, Clock::time_point deadline)
{
	while (out_fd_ >= 0 && out_.size() < size && pump(deadline, nullptr)) {
	}
}

void Child::close_output()
{
	close_fd(out_fd_);
}

int Child::finish(Clock::time_point deadline)
{
	close_input();
	while (pump(deadline, nullptr)) {
	}
	int status = 0;
	pid_t done;
	while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
		usleep(1000);
	bool killed = done == 0;
	if (killed) {
		kill(pid_, SIGKILL);
		while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
		}
	}
	// Keeps the destructor from calling finish a second time.
	pid_ = -1;
	close_fd(out_fd_);
	close_fd(err_fd_);
	if (killed)
		return -1;
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	// Death by SIGPIPE, signal 13, gives 141.
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return -1;
}
