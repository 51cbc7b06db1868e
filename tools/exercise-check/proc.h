// What Linux's /proc shows of a case's processes: which there are, what
// they are doing, and the CPU time they have used.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace check::proc {

// The processes whose parent is `parent`, whichever of its threads
// started them.
std::vector<pid_t> children(pid_t parent);

// Every process below `root`, `root` itself left out.
std::vector<pid_t> descendants(pid_t root);

struct Activity {
	bool running = false; // a thread runs, waits to run, or waits for the disk
	bool reading = false; // a thread is asleep in a call that waits for input
	bool writing = false; // a thread is asleep in a write, for the reader
	// The times the threads have gone to sleep of their own accord: a
	// program seen in a read after a line was typed has read that line
	// only if this has moved since.
	long long voluntary_switches = 0;
	// User and system time, with that of the children they have reaped.
	double cpu_seconds = 0;
};

// With `terminal` named, only a read of that terminal counts as reading
// (and any poll, select or epoll, whose descriptors /proc does not show):
// a shell reading the output of a command it runs waits for no one.
Activity activity(const std::vector<pid_t> &processes, const std::string &terminal = {});

bool has_descriptor(pid_t pid, int fd);

// The checker's own program, as /proc names it.
std::string own_executable();

// All of a file, or nothing if it cannot be read.
std::string read_file(const std::string &path);

// The child of `parent` that is `inner` in the process numbers of its own
// namespace, as a sandbox's processes are numbered in it; -1 if none is.
pid_t outer_pid(pid_t parent, pid_t inner);

} // namespace check::proc
