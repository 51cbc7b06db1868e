/*
 * Runs one case over three pipes in a single poll loop that feeds the input, gathers both outputs
 * and watches for the program's end, the checker's stop notice and the deadline. Every way out of
 * the loop but the program's own end goes through `stop`, which records the reason and marks the
 * run as killed, and `finish` is told which it was. Writing and reading by turns keeps the checker
 * and the program from blocking on each other's full pipes.
 */
#include "piped.h"

#include "deadline.h"
#include "proc.h"
#include "stop.h"

#include <algorithm>
#include <poll.h>

namespace check {

Outcome run_piped(Supervisor &supervisor, const std::string &input, const Limits &limits)
{
	Outcome outcome;
	Fd in_read, in_write, out_read, out_write, err_read, err_write;
	if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) ||
	    !make_pipe(err_read, err_write)) {
		outcome.start_errno = errno;
		return outcome;
	}
	std::unique_ptr<Supervised> started =
	    supervisor.start(limits, {in_read.get(), out_write.get(), err_write.get(), false});
	Supervised &program = *started;
	// While the checker held the write ends, the output pipes would never come to their end; while
	// it held `in_read`, a write to a program that stopped reading would not fail.
	in_read.reset();
	out_write.reset();
	err_write.reset();
	if (!program.started()) {
		outcome.start_errno = program.start_errno();
		return outcome;
	}
	Deadline deadline(limits.timeout);
	for (int fd : {in_write.get(), out_read.get(), err_read.get()})
		set_nonblocking(fd);
	if (input.empty())
		in_write.reset();

	bool killed = false;
	auto stop = [&](End why) {
		outcome.end = why;
		killed = true;
	};
	// False once the stream is over its limit.
	auto read_stream = [&](Fd &fd, std::string &text, std::size_t limit, End over) {
		// A stream closed earlier counts as ended, so later rounds pass over it.
		Stream state = fd ? read_available(fd.get(), text, limit) : Stream::ended;
		if (state == Stream::ended)
			fd.reset();
		if (state == Stream::over_limit)
			stop(over);
		return state != Stream::over_limit;
	};
	auto read_both = [&] {
		// Standard output is read first, and once it is over its limit standard error is skipped,
		// so a second reason cannot replace the first.
		return read_stream(out_read, outcome.out, limits.max_output,
		                   End::output_over_limit) &&
		       read_stream(err_read, outcome.err, limits.max_error, End::error_over_limit);
	};
	std::size_t sent = 0;
	for (;;) {
		pollfd fds[5] = {{in_write.get(), POLLOUT, 0},
		                 {out_read.get(), POLLIN, 0},
		                 {err_read.get(), POLLIN, 0},
		                 {program.end_notice(), POLLIN, 0},
		                 {stop_notice(), POLLIN, 0}};
		poll(fds, 5, deadline.ms_left());
		if (fds[4].revents != 0) {
			stop(End::interrupted);
			break;
		}
		if (in_write && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
			// An input of 100000 bytes takes at least two writes, the first of at most 65536; what
			// the pipe does not take waits for a later round.
			ssize_t n = write(in_write.get(), input.data() + sent,
			                  std::min<std::size_t>(input.size() - sent, 65536));
			if (n > 0)
				sent += static_cast<std::size_t>(n);
			if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size())
				in_write.reset(); // done, or the program stopped reading
		}
		if (!read_both())
			break;
		if (fds[3].revents != 0) {
			if (program.ended(outcome)) {
				// What it wrote before it ended is all in the pipes by now.
				read_both();
			} else {
				stop(End::supervision_lost);
			}
			break;
		}
		// Looked at only after the streams and the end notice, so a program already seen to have
		// ended is not reported as timed out.
		if (deadline.ms_left() == 0) {
			// Waiting for input still to come, or for its output to be read,
			// is work held up by the checker.
			proc::Activity now = proc::activity(program.processes());
			bool working = now.running || now.writing || (now.reading && in_write);
			if (deadline.out_of_time(working)) {
				stop(End::timed_out);
				outcome.kept_working = deadline.at_last_bound();
				break;
			}
		}
	}
	outcome.seconds = deadline.seconds();
	program.finish(outcome, killed);
	return outcome;
}

} // namespace check
