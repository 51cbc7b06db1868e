// The steps of a traced program.  Each step records, in a ring in linear
// memory, which statement it is (its site), how deep in calls it runs, the
// values of its function's locals in sight, where the output stood and the
// input's state; a test records its value, its parts and their operands
// beside its step.  Integers, characters and flags take a word of the step
// each; every other value goes, led by its tag, to a second ring of bytes.
// The worker reads both rings and the counts in place, at most about once a
// frame, so a step costs a few stores and no call out of the module.  The
// layout below is the one description of that memory: the module hands it
// to the worker (engine_trace_layout), and the traced copy checks its own
// numbers against it.
#pragma once

#include "console"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace engine_trace {

// Small enough to stay in the processor's caches; the worker copies the
// steps out at each tick, well within a lap, and keeps the latest 100,000
// and more itself.
inline constexpr std::uint32_t ring_steps = 16384; // a power of two
// Locals of an integer, character or flag type a step keeps in its own
// words; the others, and any beyond these, go to the ring of values.
inline constexpr std::uint32_t max_slots = 8;
// A function's locals in sight at a step: one bit each.
inline constexpr std::uint32_t max_locals = 32;
inline constexpr std::uint32_t max_sites = 4096;
inline constexpr std::uint32_t max_loops = 256;
// A test's parts beyond this many are run but not recorded one by one.
inline constexpr std::uint32_t max_parts = 8;
// Depths of calls whose tests are kept apart; deeper ones share the last.
inline constexpr std::uint32_t max_depths = 1024;
// The ring of values: what a step records of strings, containers,
// structures, floating values and pointers, each value led by its tag.
inline constexpr std::uint32_t data_bytes = 1u << 24; // a power of two
// A step writes at most about this many bytes of values; a container's
// elements, or a string's characters, at most these many.
inline constexpr std::uint32_t step_budget = 4096;
inline constexpr std::uint32_t items_kept = 64;
inline constexpr std::uint32_t text_kept = 256;

// A step in the ring: [site, mask, output, state, data, value of each slot],
// at these places.  mask: bit i (i < max_slots) set when slot i is in scope
// there, bit max_slots + j when the function's value j is, and then it is
// in the ring of values.  output: the low 32 bits of the number of bytes
// main had written before the step.  state: the input's state
// (console::State) in its low two bits, the depth of calls above them.
// data: the low 32 bits of where the step's values begin in the ring of
// values; they end where the next step's begin.  call: the number of the
// call its function runs in (from 1, in the order calls began; the low 32
// bits), which tells two calls at one depth apart.
inline constexpr std::uint32_t step_site = 0;
inline constexpr std::uint32_t step_mask = 1;
inline constexpr std::uint32_t step_output = 2;
inline constexpr std::uint32_t step_state = 3;
inline constexpr std::uint32_t step_data = 4;
inline constexpr std::uint32_t step_call = 5;
inline constexpr std::uint32_t step_values = 6;
inline constexpr std::uint32_t step_size = step_values + max_slots;
inline constexpr std::uint32_t depth_shift = 2;
// A test, in a ring of its own in the order the tests were made: [step
// number + 1, bits, pass, two operands for each part].  bits: bit 0 the
// test's value; for part i, bit first_part_bit + 2i set when it was
// evaluated and the bit above it its value.  pass: for a loop, the number
// of this test since the loop was entered.  The step number (low 32 bits)
// tells which step a test is of.
inline constexpr std::uint32_t test_number = 0;
inline constexpr std::uint32_t test_bits = 1;
inline constexpr std::uint32_t test_pass = 2;
inline constexpr std::uint32_t test_operands = 3;
inline constexpr std::uint32_t test_size = test_operands + 2 * max_parts;
inline constexpr std::uint32_t first_part_bit = 1;
// Operand j of the parts (2 * part + side) has bit valued_bit + j set when
// it is a place in the ring of values, where its value is, tagged.
inline constexpr std::uint32_t valued_bit = first_part_bit + 2 * max_parts;
// Steps between two looks at the clock.
inline constexpr std::uint64_t steps_per_tick = 4096;

// The tag before each value in the ring of values, and what follows it
// (words are 32 bits, little-endian).
enum Tag : unsigned char {
	tag_end = 0,      // the end of a container's elements
	tag_bool = 1,     // a byte
	tag_char = 2,     // a byte
	tag_int = 3,      // a word
	tag_unsigned = 4, // a word
	tag_int64 = 5,    // two words, low first
	tag_unsigned64 = 6,
	tag_float = 7,     // a word of its bits
	tag_double = 8,    // two words of its bits
	tag_enum = 9,      // its type's number (or 0xffffffff), two words of its value
	tag_string = 10,   // its size, the number of bytes kept, the bytes
	tag_sequence = 11, // its size, then elements until tag_end
	tag_map = 12,      // its size, then key and value until tag_end
	tag_pair = 13,     // two values
	tag_struct = 14,   // its type's number, then members until tag_end
	tag_pointer = 15,  // its address, then what it points to or tag_none
	tag_none = 16,     // a value not shown: a pointer's target out of reach
	tag_opaque = 17,   // a value of a type the trace does not show
	tag_cut = 18,      // the step's budget ran out here
};

struct State {
	std::uint64_t total;   // steps so far
	std::uint64_t written; // bytes handed to the page so far
	std::uint64_t data;    // bytes written to the ring of values so far
	std::uint64_t tested;  // tests so far
	std::uint32_t jumping; // a switch has chosen and its label is not yet met
	std::uint32_t depth;   // traced calls under way, main's included
	std::uint32_t calls;   // traced calls begun so far
	std::uint32_t call;    // the number of the call under way
	std::uint32_t passes[max_loops];
	// The test each depth of calls is making (its number in the ring of
	// tests), so that a call in a test does not take its record.
	std::uint32_t open[max_depths];
	std::uint64_t counts[max_sites];
	std::int32_t ring[ring_steps * step_size];
	std::int32_t tests[ring_steps * test_size];
	unsigned char values[data_bytes];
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
    {"max_slots", max_slots},
    {"max_locals", max_locals},
    {"max_sites", max_sites},
    {"max_parts", max_parts},
    {"data_bytes", data_bytes},
    {"step_site", step_site},
    {"step_mask", step_mask},
    {"step_output", step_output},
    {"step_state", step_state},
    {"step_data", step_data},
    {"step_call", step_call},
    {"step_values", step_values},
    {"step_size", step_size},
    {"depth_shift", depth_shift},
    {"test_number", test_number},
    {"test_bits", test_bits},
    {"test_pass", test_pass},
    {"test_operands", test_operands},
    {"test_size", test_size},
    {"first_part_bit", first_part_bit},
    {"valued_bit", valued_bit},
    // The console's buffer: a step's output position is at most this far
    // past the bytes handed to the page.
    {"console_buffer", console::BasicConsole::buffer_size},
    // Offsets in State.
    {"total", offsetof(State, total)},
    {"written", offsetof(State, written)},
    {"data", offsetof(State, data)},
    {"tested", offsetof(State, tested)},
    {"counts", offsetof(State, counts)},
    {"ring", offsetof(State, ring)},
    {"tests", offsetof(State, tests)},
    {"values", offsetof(State, values)},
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

// The types a step keeps in a slot of its own; the tracer passes these
// first, and the rest after them.
template <class T>
concept slotted = std::is_same_v<T, bool> || std::is_same_v<T, char> ||
    std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> || std::is_same_v<T, int>;

[[gnu::always_inline]] inline std::int32_t *slot(std::uint64_t step, std::int32_t *base,
                                                 std::uint32_t size)
{
	return base + (step & (ring_steps - 1)) * size;
}

// Writes a step's values to the ring of values.
class Writer {
public:
	explicit Writer(std::uint64_t at) : at_(at), limit_(at + step_budget) {}

	void byte(unsigned v)
	{
		state.values[at_++ & (data_bytes - 1)] = static_cast<unsigned char>(v);
	}
	void word(std::uint32_t v)
	{
		byte(v & 0xff);
		byte((v >> 8) & 0xff);
		byte((v >> 16) & 0xff);
		byte(v >> 24);
	}
	void wide(std::uint64_t v)
	{
		word(static_cast<std::uint32_t>(v));
		word(static_cast<std::uint32_t>(v >> 32));
	}
	// The step's budget is spent: a container stops here.
	[[nodiscard]] bool full() const { return at_ >= limit_; }
	[[nodiscard]] std::uint64_t at() const { return at_; }

private:
	std::uint64_t at_;
	std::uint64_t limit_;
};

// A structure or enumeration of the traced file has an engine_trace_put of
// its own, which the tracer writes beside it and argument-dependent lookup
// finds; this one stands for none, so that lookup goes on by argument.
void engine_trace_put() = delete;

template <class T>
concept described = requires(Writer &w, const T &v)
{
	engine_trace_put(w, v);
};
template <class T>
concept iterable = requires(const T &v)
{
	v.begin();
	v.end();
	v.size();
};
template <class T>
concept mapping = iterable<T> && requires
{
	typename T::key_type;
	typename T::mapped_type;
};
// std::string and std::string_view, known by their members so that the
// console's programs need not hold <string>.
template <class T>
concept text = requires(const T &v)
{
	typename T::traits_type;
	{
		v.data()
		} -> std::convertible_to<const char *>;
	v.size();
};
template <class T>
concept pair_like = requires(const T &v)
{
	v.first;
	v.second;
}
&&!iterable<T>;
template <class T>
concept character =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

// Whether `size` bytes at p may be read: in the module's memory and aligned.
template <class T> inline bool reachable(const T *p, std::size_t size = sizeof(T))
{
	const auto at = reinterpret_cast<std::uintptr_t>(p);
#if defined(__wasm__)
	const std::uintptr_t end = __builtin_wasm_memory_size(0) * 65536;
#else
	const std::uintptr_t end = UINTPTR_MAX;
#endif
	return at != 0 && at % alignof(T) == 0 && at <= end && size <= end - at;
}

template <class T> void put(Writer &w, const T &v);

inline void put_text(Writer &w, const char *p, std::size_t size)
{
	w.byte(tag_string);
	w.word(static_cast<std::uint32_t>(size));
	const std::size_t kept = size < text_kept ? size : text_kept;
	w.word(static_cast<std::uint32_t>(kept));
	for (std::size_t i = 0; i < kept; ++i)
		w.byte(static_cast<unsigned char>(p[i]));
}

// A C string at p, as far as its end or what is kept, where it may be read.
inline void put_c_string(Writer &w, const char *p, std::size_t most)
{
	std::size_t n = 0;
	while (n < most && n < text_kept && reachable(p + n, 1) && p[n] != '\0')
		++n;
	put_text(w, p, n);
}

template <class T> void put_items(Writer &w, const T &items)
{
	std::uint32_t n = 0;
	for (const auto &item : items) {
		if (n++ == items_kept)
			break;
		if (w.full()) {
			w.byte(tag_cut);
			return;
		}
		if constexpr (mapping<T>) {
			put(w, item.first);
			put(w, item.second);
		} else {
			put(w, item);
		}
	}
	w.byte(tag_end);
}

template <class T> void put(Writer &w, const T &v)
{
	if constexpr (described<T>) {
		engine_trace_put(w, v);
	} else if constexpr (std::is_same_v<T, bool>) {
		w.byte(tag_bool);
		w.byte(v ? 1 : 0);
	} else if constexpr (character<T>) {
		w.byte(tag_char);
		w.byte(static_cast<unsigned char>(v));
	} else if constexpr (std::is_enum_v<T>) {
		w.byte(tag_enum);
		w.word(0xffffffffU);
		w.wide(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
	} else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
		w.byte(std::is_signed_v<T> ? tag_int : tag_unsigned);
		w.word(static_cast<std::uint32_t>(v));
	} else if constexpr (std::is_integral_v<T>) {
		w.byte(std::is_signed_v<T> ? tag_int64 : tag_unsigned64);
		w.wide(static_cast<std::uint64_t>(v));
	} else if constexpr (std::is_same_v<T, float>) {
		w.byte(tag_float);
		w.word(__builtin_bit_cast(std::uint32_t, v));
	} else if constexpr (std::is_floating_point_v<T>) {
		w.byte(tag_double);
		w.wide(__builtin_bit_cast(std::uint64_t, static_cast<double>(v)));
	} else if constexpr (text<T>) {
		put_text(w, v.data(), v.size());
	} else if constexpr (std::is_array_v<T> &&
	                     character<std::remove_cv_t<std::remove_extent_t<T>>>) {
		put_c_string(w, reinterpret_cast<const char *>(v), std::extent_v<T>);
	} else if constexpr (std::is_array_v<T>) {
		w.byte(tag_sequence);
		w.word(static_cast<std::uint32_t>(std::extent_v<T>));
		put_items(w, v);
	} else if constexpr (mapping<T>) {
		w.byte(tag_map);
		w.word(static_cast<std::uint32_t>(v.size()));
		put_items(w, v);
	} else if constexpr (iterable<T>) {
		w.byte(tag_sequence);
		w.word(static_cast<std::uint32_t>(v.size()));
		put_items(w, v);
	} else if constexpr (pair_like<T>) {
		w.byte(tag_pair);
		put(w, v.first);
		put(w, v.second);
	} else if constexpr (std::is_null_pointer_v<T>) {
		w.byte(tag_pointer);
		w.word(0);
		w.byte(tag_none);
	} else if constexpr (std::is_pointer_v<T>) {
		using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
		w.byte(tag_pointer);
		w.word(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v)));
		if constexpr (character<Target>) {
			if (reachable(v, 1))
				put_c_string(w, reinterpret_cast<const char *>(v), text_kept);
			else
				w.byte(tag_none);
		} else if constexpr (std::is_arithmetic_v<Target> || std::is_enum_v<Target>) {
			if (reachable(v))
				put(w, *v);
			else
				w.byte(tag_none);
		} else {
			w.byte(tag_none);
		}
	} else {
		w.byte(tag_opaque);
	}
}

// What the tracer writes beside a structure of the traced file: its number
// in the metadata, then each member.
inline void begin_struct(Writer &w, std::uint32_t type)
{
	w.byte(tag_struct);
	w.word(type);
}
inline void end_struct(Writer &w)
{
	w.byte(tag_end);
}
template <class T> void put_enum(Writer &w, std::uint32_t type, T v)
{
	w.byte(tag_enum);
	w.word(type);
	w.wide(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// One value of a step: into the next slot when the tracer passed it as one.
template <class T>
[[gnu::always_inline]] inline void record(std::int32_t *&slots, Writer &w, bool in_slot, const T &v)
{
	if constexpr (slotted<T>) {
		if (in_slot) {
			*slots++ = value(v);
			return;
		}
	}
	put(w, v);
}

// The test being made at this depth of calls.
[[gnu::always_inline]] inline std::int32_t *latest_test()
{
	const std::uint32_t depth = state.depth < max_depths ? state.depth : max_depths - 1;
	return slot(state.open[depth], state.tests, test_size);
}

// A step, with the values of the function's locals in sight: the first
// Slots of them into slots (each a copy, so that a local stays in a
// register), the rest to the ring of values.
template <std::uint32_t Slots, class... Values>
[[gnu::always_inline]] inline void step(std::uint32_t site, std::uint32_t mask,
                                        const Values &...values)
{
	static_assert(Slots <= max_slots && Slots <= sizeof...(Values));
	// The clock is looked at before a step, never between a step and its
	// test, so every step the worker reads has its test with it.
	if (state.total % steps_per_tick == 0 && state.total != 0)
		tick();
	std::int32_t *at = slot(state.total, state.ring, step_size);
	at[step_site] = static_cast<std::int32_t>(site);
	at[step_mask] = static_cast<std::int32_t>(mask);
	at[step_output] = static_cast<std::int32_t>(
	    static_cast<std::uint32_t>(state.written) +
	    static_cast<std::uint32_t>(console::standard_console.buffered()));
	at[step_state] = static_cast<std::int32_t>(
	    static_cast<std::uint32_t>(console::standard_console.state()) | state.depth
	                                                                        << depth_shift);
	at[step_data] = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.data));
	at[step_call] = static_cast<std::int32_t>(state.call);
	if constexpr (sizeof...(Values) > Slots) {
		std::int32_t *slots = at + step_values;
		Writer w(state.data);
		std::uint32_t i = 0;
		(record(slots, w, i++ < Slots, values), ...);
		state.data = w.at();
	} else {
		std::int32_t *slots = at + step_values;
		((*slots++ = value(values)), ...);
	}
	++state.counts[site];
	++state.total;
}

// A step whose statement is a test: its record starts empty.
template <std::uint32_t Slots, class... Values>
[[gnu::always_inline]] inline void test_step(std::uint32_t site, std::uint32_t mask,
                                             const Values &...values)
{
	step<Slots>(site, mask, values...);
	const std::uint32_t depth = state.depth < max_depths ? state.depth : max_depths - 1;
	state.open[depth] = static_cast<std::uint32_t>(state.tested);
	std::int32_t *t = slot(state.tested++, state.tests, test_size);
	t[test_number] = static_cast<std::int32_t>(state.total);
	t[test_bits] = 0;
}

// Each traced function holds one while it runs: a step records how deep in
// calls it is.
struct Frame {
	[[gnu::always_inline]] Frame() : caller(state.call)
	{
		++state.depth;
		state.call = ++state.calls;
	}
	[[gnu::always_inline]] ~Frame()
	{
		--state.depth;
		state.call = caller;
	}
	Frame(const Frame &) = delete;
	Frame &operator=(const Frame &) = delete;

private:
	std::uint32_t caller;
};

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

// An operand of any other type (a floating one, an enumeration, a pointer):
// written to the ring of values, its place in the operand's word.
template <std::uint32_t Part, std::uint32_t Side, scalar T>
[[gnu::always_inline]] inline T operand_value(T v)
{
	if constexpr (Part < max_parts && valued_bit + 2 * Part + Side < 32) {
		std::int32_t *t = latest_test();
		t[test_operands + 2 * Part + Side] =
		    static_cast<std::int32_t>(static_cast<std::uint32_t>(state.data));
		t[test_bits] |= static_cast<std::int32_t>(1U << (valued_bit + 2 * Part + Side));
		Writer w(state.data);
		put(w, v);
		state.data = w.at();
	}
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

// The value a function other than main returns, recorded as the operands
// of the one part of its return step's record (a 64-bit value, or a
// floating one as a double's bits, low word first); `at` is the number of
// tests up to that one.  A record the ring has lapped since is left be.
template <scalar T> [[gnu::always_inline]] inline T returned(std::uint64_t at, T v)
{
	std::int32_t *t = slot(at - 1, state.tests, test_size);
	if (state.tested - at < ring_steps) {
		t[test_bits] = 1 << first_part_bit;
		std::uint64_t bits = 0;
		if constexpr (std::is_floating_point_v<T>)
			bits = __builtin_bit_cast(std::uint64_t, static_cast<double>(v));
		else if constexpr (sizeof(T) == 8)
			bits = static_cast<std::uint64_t>(v);
		else
			bits = static_cast<std::uint32_t>(value(v));
		t[test_operands] = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
		t[test_operands + 1] =
		    static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
	}
	return v;
}

// A case or default label: a step when the switch jumped to it, none when
// the statements above fall through to it.
template <std::uint32_t Slots, class... Values>
[[gnu::always_inline]] inline void label(std::uint32_t site, std::uint32_t mask,
                                         const Values &...values)
{
	if (state.jumping == 0)
		return;
	state.jumping = 0;
	step<Slots>(site, mask, values...);
}

} // namespace engine_trace
