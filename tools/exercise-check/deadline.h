// The real time of a case, counted from the program's start.  When it has
// run out the case has timed out only if it is idle: a program that is
// still working, on a loaded machine, gets the time it needs, up to its
// CPU time limit and a last bound of ten times the timeout.
#pragma once

#include <chrono>

namespace check {

class Deadline {
public:
	using Clock = std::chrono::steady_clock;

	explicit Deadline(double seconds);
	// For poll: 0 once the time is up, and never more than `most`.
	int ms_left(int most = 1000) const;
	// With the time up: whether the case is out of time, given whether it
	// is working; if it is, it gets a little more.
	bool out_of_time(bool working);
	// Out of time while still working: at the last bound.
	bool at_last_bound() const { return at_last_bound_; }
	// Time the program spent waiting for the checker does not count.
	void extend(Clock::duration by) { end_ += by; }
	double seconds() const;

private:
	Clock::time_point start_;
	Clock::time_point end_;
	Clock::time_point last_;
	bool at_last_bound_ = false;
};

} // namespace check
