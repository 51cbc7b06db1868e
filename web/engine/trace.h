// The steps of a traced main.  Each step records, in a ring in linear
// memory, which statement it is (its site), main's locals, where the output
// stood and the input's state; a test records its value, its parts and their
// operands beside its step.  The worker reads the ring and the counts in
// place, at most about once a frame, so a step costs a few stores and no
// call out of the module.  The layout below is the one description of that
// memory: the module hands it to the worker (engine_trace_layout), and the
// traced copy of main checks its own numbers against it.
#pragma once

#include "console"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace engine_trace {

inline constexpr std::uint32_t ring_steps = 16384; // a power of two
inline constexpr std::uint32_t max_locals = 13;
inline constexpr std::uint32_t max_sites = 4096;
inline constexpr std::uint32_t max_loops = 256;
// A test's parts beyond this many are run but not recorded one by one.
inline constexpr std::uint32_t max_parts = 8;

// A step in the ring: [site, flags, output, value of each local], at these
// places.  flags: bit i set when local i is in scope there, and the input's
// state (console::State) at bit 16.  output: the low 32 bits of the number
// of bytes main had written before the step.
inline constexpr std::uint32_t step_site = 0;
inline constexpr std::uint32_t step_flags = 1;
inline constexpr std::uint32_t step_output = 2;
inline constexpr std::uint32_t step_values = 3;
inline constexpr std::uint32_t step_size = step_values + max_locals;
inline constexpr std::uint32_t input_state_shift = 16;
// A test beside its step: [step number + 1, bits, pass, two operands for
// each part].  bits: bit 0 the test's value; for part i, bit
// first_part_bit + 2i set when it was evaluated and the bit above it its
// value.  pass: for a loop, the number of this test since the loop was
// entered.  The step number (low 32 bits) tells a test from one left there
// by an earlier lap of the ring.
inline constexpr std::uint32_t test_number = 0;
inline constexpr std::uint32_t test_bits = 1;
inline constexpr std::uint32_t test_pass = 2;
inline constexpr std::uint32_t test_operands = 3;
inline constexpr std::uint32_t test_size = test_operands + 2 * max_parts;
inline constexpr std::uint32_t first_part_bit = 1;
// Steps between two looks at the clock.
inline constexpr std::uint64_t steps_per_tick = 4096;

struct State {
	std::uint64_t total;   // steps so far
	std::uint64_t written; // bytes handed to the page so far
	std::uint32_t jumping; // a switch has chosen and its label is not yet met
	std::uint32_t passes[max_loops];
	std::uint64_t counts[max_sites];
	std::int32_t ring[ring_steps * step_size];
	std::int32_t tests[ring_steps * test_size];
};

extern State state;

// What the worker reads to find its way in State and in its records: each
// number by its name (engine/layout.mjs reads them so), the list ended by a
// null name.  A number the worker needs is added here, and nowhere else.
struct Field {
	const char *name;
	std::uint32_t value;
};
inline constexpr Field layout[] = {
    {"ring_steps", ring_steps},
    {"max_locals", max_locals},
    {"max_sites", max_sites},
    {"max_parts", max_parts},
    {"step_site", step_site},
    {"step_flags", step_flags},
    {"step_output", step_output},
    {"step_values", step_values},
    {"step_size", step_size},
    {"input_state_shift", input_state_shift},
    {"test_number", test_number},
    {"test_bits", test_bits},
    {"test_pass", test_pass},
    {"test_operands", test_operands},
    {"test_size", test_size},
    {"first_part_bit", first_part_bit},
    // The console's buffer: a step's output position is at most this far
    // past the bytes handed to the page.
    {"console_buffer", console::BasicConsole::buffer_size},
    // Offsets in State.
    {"total", offsetof(State, total)},
    {"written", offsetof(State, written)},
    {"counts", offsetof(State, counts)},
    {"ring", offsetof(State, ring)},
    {"tests", offsetof(State, tests)},
    {nullptr, 0},
};

// Sends the trace and the output to the page when a frame's time has passed.
void tick();

template <class T> [[gnu::always_inline]] inline std::int32_t value(T v)
{
	if constexpr (std::is_same_v<T, bool>)
		return v ? 1 : 0;
	else if constexpr (sizeof(T) == 1)
		return static_cast<unsigned char>(v);
	else
		return static_cast<std::int32_t>(v);
}

[[gnu::always_inline]] inline std::int32_t *slot(std::uint64_t step, std::int32_t *base,
                                                 std::uint32_t size)
{
	return base + (step & (ring_steps - 1)) * size;
}

// The test of the latest step.
[[gnu::always_inline]] inline std::int32_t *latest_test()
{
	return slot(state.total - 1, state.tests, test_size);
}

// The values come as copies: a local whose address was taken could no
// longer be kept in a register, and main would slow down.
template <class... Values>
[[gnu::always_inline]] inline void step(std::uint32_t site, std::uint32_t mask, Values... values)
{
	static_assert(sizeof...(Values) <= max_locals);
	// The clock is looked at before a step, never between a step and its
	// test, so every step the worker reads has its test with it.
	if (state.total % steps_per_tick == 0 && state.total != 0)
		tick();
	std::int32_t *at = slot(state.total, state.ring, step_size);
	at[step_site] = static_cast<std::int32_t>(site);
	at[step_flags] = static_cast<std::int32_t>(
	    mask | static_cast<std::uint32_t>(console::standard_console.state())
	               << input_state_shift);
	at[step_output] = static_cast<std::int32_t>(
	    static_cast<std::uint32_t>(state.written) +
	    static_cast<std::uint32_t>(console::standard_console.buffered()));
	std::int32_t *v = at + step_values;
	((*v++ = value(values)), ...);
	++state.counts[site];
	++state.total;
}

// A step whose statement is a test: its record starts empty.
template <class... Values>
[[gnu::always_inline]] inline void test_step(std::uint32_t site, std::uint32_t mask,
                                             Values... values)
{
	step(site, mask, values...);
	std::int32_t *t = latest_test();
	t[test_number] = static_cast<std::int32_t>(state.total);
	t[test_bits] = 0;
}

// The wrappers of a test and of its parts pass their value on unchanged: a
// scalar as a copy, anything else as it came.  Each is inlined, as a step
// is: at -Oz the compiler would keep some as calls of their own.
template <class T>
concept scalar = std::is_scalar_v<std::remove_cvref_t<T>>;

[[gnu::always_inline]] inline void record_test(bool v)
{
	latest_test()[test_bits] |= v ? 1 : 0;
}

template <scalar T> [[gnu::always_inline]] inline T test(T v)
{
	record_test(static_cast<bool>(v));
	return v;
}
template <class T>
requires(!scalar<T>) [[gnu::always_inline]] inline T &&test(T &&v)
{
	record_test(static_cast<bool>(v));
	return std::forward<T>(v);
}

// Before a loop: its tests are counted from 0 again.
template <std::uint32_t Loop> [[gnu::always_inline]] inline void enter()
{
	static_assert(Loop < max_loops);
	state.passes[Loop] = 0;
}

// A loop's test, which also counts the test since the loop was entered.
template <std::uint32_t Loop> [[gnu::always_inline]] inline void record_loop_test(bool v)
{
	std::int32_t *t = latest_test();
	t[test_pass] = static_cast<std::int32_t>(++state.passes[Loop]);
	t[test_bits] |= v ? 1 : 0;
}

template <std::uint32_t Loop, scalar T> [[gnu::always_inline]] inline T loop_test(T v)
{
	record_loop_test<Loop>(static_cast<bool>(v));
	return v;
}
template <std::uint32_t Loop, class T>
requires(!scalar<T>) [[gnu::always_inline]] inline T &&loop_test(T &&v)
{
	record_loop_test<Loop>(static_cast<bool>(v));
	return std::forward<T>(v);
}

// One part of a test (a leaf of its && and ||): evaluated, and its value.
template <std::uint32_t Part> [[gnu::always_inline]] inline void record_part(bool v)
{
	if constexpr (Part < max_parts)
		latest_test()[test_bits] |= (v ? 3 : 1) << (first_part_bit + 2 * Part);
}

template <std::uint32_t Part, scalar T> [[gnu::always_inline]] inline T part(T v)
{
	record_part<Part>(static_cast<bool>(v));
	return v;
}
template <std::uint32_t Part, class T>
requires(!scalar<T>) [[gnu::always_inline]] inline T &&part(T &&v)
{
	record_part<Part>(static_cast<bool>(v));
	return std::forward<T>(v);
}

// An operand (0 left, 1 right) of a part that compares; the tracer wraps
// only operands of the types it holds, all scalars.
template <std::uint32_t Part, std::uint32_t Side, scalar T>
[[gnu::always_inline]] inline T operand(T v)
{
	if constexpr (Part < max_parts)
		latest_test()[test_operands + 2 * Part + Side] = value(v);
	return v;
}

// A switch's value: recorded as the left operand of its one part, and the
// label it jumps to takes a step of its own.
template <scalar T> [[gnu::always_inline]] inline T jump(T v)
{
	std::int32_t *t = latest_test();
	t[test_bits] = 1 << first_part_bit;
	t[test_operands] = value(v);
	state.jumping = 1;
	return v;
}

// A case or default label: a step when the switch jumped to it, none when
// the statements above fall through to it.
template <class... Values>
[[gnu::always_inline]] inline void label(std::uint32_t site, std::uint32_t mask, Values... values)
{
	if (state.jumping == 0)
		return;
	state.jumping = 0;
	step(site, mask, values...);
}

} // namespace engine_trace
