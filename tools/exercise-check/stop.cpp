/*
 * Keeps the first stop signal in an atomic and closes the write end of a shared pipe, so that
 * anyone polling the read end wakes up.
 */
#include "stop.h"

#include "fd.h"

#include <atomic>

namespace check {

namespace {

std::atomic<int> stop_signal{0};

struct StopPipe {
	Fd read_end, write_end;
	StopPipe() { make_pipe(read_end, write_end); }
};

StopPipe &stop_pipe()
{
	static StopPipe pipe;
	return pipe;
}

} // namespace

void request_stop(int signal)
{
	int expected = 0;
	if (stop_signal.compare_exchange_strong(expected, signal))
		stop_pipe().write_end.reset();
}

int stop_requested()
{
	return stop_signal.load();
}

int stop_notice()
{
	return stop_pipe().read_end.get();
}

} // namespace check
