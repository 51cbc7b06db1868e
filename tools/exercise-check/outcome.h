// What one run of a case's program did, as the runs record it and the
// verdict reads it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace check {

enum class End {
	not_started,       // the command could not be started
	exited,            // status: its exit status
	signalled,         // status: the signal's number
	timed_out,         // idle when its time ran out
	reads_past_input,  // at a terminal, reading still after all was typed
	output_over_limit, // on standard output, or on the screen
	error_over_limit,  // on standard error, through a pipe
	memory_over_limit, // the case's processes together: the keeper ended it
	processes_over_limit,
	files_over_limit, // files made in the sandbox's two directories
	interrupted,      // the checker was told to stop
	supervision_lost, // its supervisor was killed
};

// At a terminal: the first turn at which the screen was not what a person
// should see while the program waits.
struct ScreenFault {
	enum class Kind { none, short_of, differs };
	Kind kind = Kind::none;
	std::size_t turn = 0;
	std::string expected;
	std::string shown;
	bool closed_output = false; // it had closed its standard output
};

struct Outcome {
	End end = End::not_started;
	int status = 0;
	int start_errno = 0;
	std::string out;           // standard output; at a terminal, all it wrote to the screen
	std::string err;           // standard error, through a pipe
	bool left_running = false; // it ended, something it started did not
	double seconds = 0;        // from the program's start to its end
	double cpu_seconds = 0;    // the program's own, once it has ended
	bool kept_working = false; // timed out at the last bound, still working
	bool disk_full = false;    // its working directory or /tmp, in the sandbox
	// At a terminal: everything shown, the echo of what was typed with
	// it, and for each turn (a line or a Ctrl-D typed) the length of the
	// output when it was typed.
	std::string screen;
	std::vector<std::size_t> turns;
	ScreenFault fault;
};

} // namespace check
