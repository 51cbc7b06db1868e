// A built program run as a child process whose standard streams the test
// arranges one by one: a pipe, a closed descriptor, /dev/null, /dev/full or
// a file with a size limit, and SIGPIPE either at its default or ignored.
// The test drives the pipes step by step, so it can let the reader of the
// output go away at a chosen moment.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

enum class InputEnd { pipe, closed, dev_null };
enum class OutputEnd { pipe, closed, dev_full, file };

struct ChildSetup {
	std::vector<std::string> argv;
	InputEnd input = InputEnd::pipe;
	OutputEnd output = OutputEnd::pipe;
	std::string output_file;        // for OutputEnd::file
	long long file_size_limit = -1; // for OutputEnd::file; -1: none
	bool ignore_sigpipe = false;
};

using Clock = std::chrono::steady_clock;

class Child {
public:
	explicit Child(const ChildSetup &setup);
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;
	~Child();

	bool started() const { return pid_ > 0; }

	// Writes all of `input` to the child's standard input, collecting its
	// output meanwhile.  Input the child no longer reads is dropped.
	void send(std::string_view input, Clock::time_point deadline);
	void close_input();
	// Collects output until at least `size` bytes of standard output have
	// come, or the output ends, or the deadline passes.
	void collect(std::size_t size, Clock::time_point deadline);
	// The reader goes away: the read end of the output pipe is closed.
	void close_output();
	// Closes the input, collects everything until both output pipes end and
	// reaps the child; kills it once the deadline has passed.  Returns the
	// exit status, 128 + the signal number, or -1 when it had to be killed.
	int finish(Clock::time_point deadline);

	const std::string &out() const { return out_; }
	const std::string &err() const { return err_; }

private:
	bool pump(Clock::time_point deadline, std::string_view *input);

	pid_t pid_ = -1;
	int in_ = -1;
	int out_fd_ = -1;
	int err_fd_ = -1;
	std::string out_;
	std::string err_;
};

Clock::time_point seconds_from_now(double seconds);
