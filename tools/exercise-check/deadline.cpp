/*
 * Keeps two ends on a steady clock: a soft one, pushed on while the case works, and a last one
 * fixed at construction.
 */
#include "deadline.h"

#include <algorithm>

namespace check {

namespace {

Deadline::Clock::duration after(double seconds)
{
	return std::chrono::duration_cast<Deadline::Clock::duration>(
	    std::chrono::duration<double>(seconds));
}

} // namespace

Deadline::Deadline(double seconds)
    : start_(Clock::now()), end_(start_ + after(seconds)), last_(start_ + after(10 * seconds))
{}

int Deadline::ms_left(int most) const
{
	// Rounded up, so 0.3 ms left gives 1, not a 0 that makes poll return at once.
	auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
	return static_cast<int>(std::clamp<long long>(left, 0, most));
}

bool Deadline::out_of_time(bool working)
{
	auto now = Clock::now();
	if (now < end_)
		return false;
	if (!working)
		return true;
	// With a timeout of 5, this is 50 seconds after the start.
	if (now >= last_) {
		at_last_bound_ = true;
		return true;
	}
	end_ = now + std::chrono::milliseconds(250);
	return false;
}

double Deadline::seconds() const
{
	return std::chrono::duration<double>(Clock::now() - start_).count();
}

} // namespace check
