// Starting a case's program under its limits, one case after another,
// under a case keeper (keeper.h): a process of the checker's own, made for
// a job and kept for the cases it runs, in the sandbox (sandbox.h) or,
// with --no-sandbox, as the teacher's user.  The keeper is the parent of
// everything the program leaves behind, whatever process group it moves
// to (setsid() included), and ends it all when the case ends.
#pragma once

#include "case_limits.h"
#include "fd.h"
#include "outcome.h"

#include <memory>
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

struct SandboxPlan;

// Where a command's cases run: in the sandbox `sandbox` plans, or, without
// one, each in a fresh directory under `scratch`.
struct Setting {
	const SandboxPlan *sandbox = nullptr;
	std::string scratch;
};

class Supervised;

// One keeper, started with the first case and ended with the supervisor.
// Throws SandboxError (sandbox.h) when the sandbox cannot be made.
class Supervisor {
public:
	Supervisor(Command command, const Setting &setting);
	~Supervisor();
	Supervisor(const Supervisor &) = delete;
	Supervisor &operator=(const Supervisor &) = delete;

	std::unique_ptr<Supervised> start(const Limits &limits, const Standard &standard);

private:
	friend class Supervised;
	void launch();
	void close();

	Command command_;
	const Setting &setting_;
	pid_t child_ = -1;  // bwrap, or the keeper itself
	pid_t keeper_ = -1; // as this machine numbers it
	Fd socket_;
};

// A case's program, started under a keeper.
class Supervised {
public:
	Supervised(Supervisor &supervisor, int socket);
	~Supervised();
	Supervised(const Supervised &) = delete;
	Supervised &operator=(const Supervised &) = delete;

	bool started() const { return error_ == 0; }
	int start_errno() const { return error_; }
	// As this machine's /proc numbers it.
	pid_t pid() const;
	// Readable once the program has ended, or its keeper has.
	int end_notice() const { return socket_; }
	// Once end_notice() is readable: true, with how the program ended in
	// `outcome`, or false if its keeper is gone.
	bool ended(Outcome &outcome);
	// Every process of the case still there.
	std::vector<pid_t> processes() const;
	// Kills whatever of the case still runs and waits until all of it has
	// ended; what was left running after the program ended, unless the
	// checker ended the case itself (`killed`), and whether its disk was
	// full, go into `outcome`.
	void finish(Outcome &outcome, bool killed);
	// The keeper was killed (by the program, with --no-sandbox, where it
	// runs as the same user).
	bool supervision_lost() const { return lost_; }

private:
	bool finish();

	Supervisor &supervisor_;
	int socket_;
	int error_ = 0;
	pid_t inner_pid_ = -1;
	mutable pid_t pid_ = -1;
	bool finished_ = false;
	bool left_running_ = false;
	bool disk_full_ = false;
	bool lost_ = false;
};

// Ends what a lost keeper left, each time one is lost and when the checker
// ends: every process reparented to the checker that is not one of its
// keepers.
void end_strays();

} // namespace check
