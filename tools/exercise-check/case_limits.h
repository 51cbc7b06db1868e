// The bounds a case's program runs within; the verdict words them.
#pragma once

#include <cstddef>

namespace check {

// The bounds a case runs within when the command line sets none: the real
// time it may sit idle, and what it may write beyond the expected output
// (on standard error, all it may write).  The page's Check takes them from
// here too.
inline constexpr double default_timeout = 5;
inline constexpr std::size_t output_margin = std::size_t{256} << 10;

struct Limits {
	// Seconds of real time, while the case is idle.
	double timeout = default_timeout;
	long cpu_seconds = 2;       // of each process; 0: none, for each limit
	std::size_t max_output = 0; // bytes of standard output, or of the screen
	std::size_t max_error = 0;  // bytes of standard error, when it is a pipe
	long long memory = 0;       // resident bytes of the case's processes together
	long long file_size = 0;    // bytes of one file
	long processes = 0;         // processes and threads at once
	long long disk = 0;         // bytes in each of the sandbox's two directories
};

} // namespace check
