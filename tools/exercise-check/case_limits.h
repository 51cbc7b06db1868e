// The bounds a case's program runs within; the verdict words them.
#pragma once

#include <cstddef>

namespace check {

struct Limits {
	double timeout = 5;         // seconds of real time, while the case is idle
	long cpu_seconds = 2;       // of each process; 0: none, for each limit
	std::size_t max_output = 0; // bytes of standard output, or of the screen
	std::size_t max_error = 0;  // bytes of standard error, when it is a pipe
	long long memory = 0;       // resident bytes of the case's processes together
	long long file_size = 0;    // bytes of one file
	long processes = 0;         // processes and threads at once
	long long disk = 0;         // bytes in each of the sandbox's two directories
};

} // namespace check
