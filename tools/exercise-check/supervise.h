// Starting a case's program under limits, in an empty working directory of
// its own, watched over by a process of the checker's that becomes the
// parent of everything the program leaves behind: whatever it starts,
// whatever process group it moves to (setsid() included), can be found and ended
// when the case ends.
#pragma once

#include "case_limits.h"
#include "fd.h"
#include "outcome.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace check {

struct Command {
	std::string path; // as execve takes it
	std::vector<std::string> argv;
};

// The program's descriptors 0, 1 and 2; a terminal becomes its controlling
// terminal too.
struct Standard {
	int in = -1;
	int out = -1;
	int err = -1;
	bool terminal = false;
};

// How a case's program ended, as waitid tells it.
inline void record_end(Outcome &outcome, const siginfo_t &how)
{
	outcome.end = how.si_code == CLD_EXITED ? End::exited : End::signalled;
	outcome.status = how.si_status;
}

class Supervised {
public:
	Supervised(const Command &command, const Limits &limits, const Standard &standard,
	           const std::string &directory);
	~Supervised();
	Supervised(const Supervised &) = delete;
	Supervised &operator=(const Supervised &) = delete;

	bool started() const { return error_ == 0; }
	int start_errno() const { return error_; }
	pid_t pid() const { return pid_; }
	// Readable once the program has ended, or its supervisor has.
	int end_notice() const { return events_.get(); }
	// Once end_notice() is readable: true, with how the program ended, or
	// false if its supervisor is gone.
	bool ended(siginfo_t &how);
	// The program and every process of the case still there.
	std::vector<pid_t> processes() const;
	// Kills whatever of the case still runs and waits until all of it has
	// ended.  True when, the program having ended, something it started
	// still ran.
	bool finish();
	// The supervisor was killed (by the program: it runs as the same user).
	bool supervision_lost() const { return lost_; }

private:
	pid_t supervisor_ = -1;
	pid_t pid_ = -1;
	int error_ = 0;
	Fd command_; // closed to tell the supervisor to end the case
	Fd events_;
	bool finished_ = false;
	bool left_running_ = false;
	bool lost_ = false;
};

// The real time of a case, counted from the program's start.  When it has
// run out the case has timed out only if it is idle: a program that is
// still working, on a loaded machine, gets the time it needs, up to its
// CPU time limit and a last bound of ten times the timeout.
class Deadline {
public:
	using Clock = std::chrono::steady_clock;

	explicit Deadline(double seconds);
	// For poll: 0 once the time is up, and never more than `most`.
	int ms_left(int most = 1000) const;
	// With the time up: whether the case is out of time, given whether it
	// is working; if it is, it gets a little more.
	bool out_of_time(bool working);
	// Time the program spent waiting for the checker does not count.
	void extend(Clock::duration by) { end_ += by; }
	double seconds() const;

private:
	Clock::time_point start_;
	Clock::time_point end_;
	Clock::time_point last_;
};

// A fresh, empty directory under `parent`, removed with all in it when it
// goes: a case's working directory, so that nothing a program writes stays
// in the teacher's.
class ScratchDirectory {
public:
	ScratchDirectory(const std::string &parent, const std::string &prefix);
	~ScratchDirectory();
	ScratchDirectory(const ScratchDirectory &) = delete;
	ScratchDirectory &operator=(const ScratchDirectory &) = delete;
	// Empty when it could not be made; errno says why.
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

// Told once the checker must stop: every run ends its case at once.
void request_stop(int signal);
int stop_requested();
// Readable from the moment a stop is requested, for poll.
int stop_notice();

// Ends what a lost supervisor left, each time one is lost and when the
// checker ends: every process reparented to the checker that is not one
// of its supervisors.
void end_strays();

} // namespace check
