// The steps of a traced main: each records its line and main's locals in a
// ring in linear memory and counts its line.  The worker reads the ring and
// the counts in place, at most about once a frame, so a step costs a few
// stores and no call out of the module.
#pragma once

#include <cstdint>

namespace engine_trace {

inline constexpr std::uint32_t ring_steps = 16384; // a power of two
inline constexpr std::uint32_t max_locals = 14;
// A step: its line, the mask of the locals in scope, their values.
inline constexpr std::uint32_t step_size = 2 + max_locals;
inline constexpr std::uint32_t max_lines = 4096;
// Steps between two looks at the clock.
inline constexpr std::uint64_t steps_per_tick = 4096;

struct State {
	std::uint64_t total;
	std::uint64_t counts[max_lines];
	std::int32_t ring[ring_steps * step_size];
};

extern State state;

// Sends the trace and the output to the page when a frame's time has passed.
void tick();

inline std::int32_t value(char c)
{
	return static_cast<unsigned char>(c);
}
inline std::int32_t value(bool b)
{
	return b ? 1 : 0;
}
inline std::int32_t value(std::int32_t v)
{
	return v;
}

template <class... Values> inline void step(std::int32_t line, std::uint32_t mask, Values... values)
{
	static_assert(sizeof...(Values) <= max_locals);
	std::int32_t *at = state.ring + (state.total & (ring_steps - 1)) * step_size;
	at[0] = line;
	at[1] = static_cast<std::int32_t>(mask);
	std::int32_t *v = at + 2;
	((*v++ = value(values)), ...);
	++state.counts[line];
	if (++state.total % steps_per_tick == 0)
		tick();
}

} // namespace engine_trace
