// What the checker and a case keeper (keeper.h) say to each other over a
// socket of their own: requests, the case's standard descriptors sent with
// the one that starts it, and the keeper's reports, each one message.
#pragma once

#include "fd.h"

namespace check {

enum class Ask : int {
	run = 1,    // start the program on the descriptors sent with this
	finish = 2, // end all of the case and make ready for the next
};

struct Request {
	Ask ask = Ask::run;
	int terminal = 0; // the descriptors are a terminal, to be the controlling one
	long cpu_seconds = 0;
	long long file_size = 0;
	long process_limit = 0; // RLIMIT_NPROC
	long processes = 0;     // more than this many at once, and the case is stopped
	long long memory = 0;   // resident bytes of the case together
};

// Why the keeper stopped a case.
enum class Cause : int { none = 0, memory, processes, files };

enum class Said : int {
	ready = 1,    // the keeper is there
	started = 2,  // first: errno if the program could not start; second: its pid
	ended = 3,    // first: si_code, second: si_status of the program's end
	finished = 4, // first: something was left running; second: the disk was full
};

struct Report {
	Said said = Said::ready;
	int first = 0;
	int second = 0;
	Cause cause = Cause::none;
	long long cpu_ms = 0; // ended: the program's CPU time
};

// A pair of connected sockets, both ends closed on exec.
bool make_socket_pair(Fd &one, Fd &other);

bool send_request(int socket, const Request &request, const int *fds = nullptr, int count = 0);
// False at the end of the conversation.  The descriptors sent with the
// request come in `fds`, as many as `room` holds.
bool receive_request(int socket, Request &request, Fd *fds, int room);
bool send_report(int socket, const Report &report);
bool receive_report(int socket, Report &report);

} // namespace check
