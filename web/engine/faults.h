// The checks a traced copy puts around what a learner's program may do
// wrong and C++ does not catch: an index outside a C array, a vector, an
// array or a string; a local read before it was given a value; calls that
// go too deep.  Each returns what it was given when all is well, so the
// program computes as it would without them; a fault ends the run at once
// with a sentence that names the values (faults.cpp).  Signed overflow and
// division by zero are the compiler's own checks, answered in faults.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

extern "C" {
[[noreturn]] void engine_fault_index(long long index, unsigned long long size, const char *name,
                                     int what, unsigned line);
[[noreturn]] void engine_fault_unset(const char *name, unsigned line);
[[noreturn]] void engine_fault_deep(const char *function, unsigned depth);
bool engine_fault_stack_low();
}

namespace engine_faults {

// What a subscript indexes, for the sentence: its elements or characters.
inline constexpr int elements = 0;
inline constexpr int characters = 1;

// Calls in progress of the file's own functions.  Far below the depth at
// which the engine's own stack runs out, so that every engine stops at the
// same call; the program's stack in its memory (64 KiB) may run low
// first, which stops it the same way.
inline constexpr unsigned max_depth = 10000;
extern unsigned depth;

// An index into `size` elements; a string's terminating character, one
// past its last, may be read too.
template <class Index>
constexpr Index index(Index i, std::size_t size, const char *name, int what = elements,
                      unsigned line = __builtin_LINE())
{
	const auto limit = static_cast<unsigned long long>(size) + (what == characters ? 1U : 0U);
	if constexpr (std::is_signed_v<Index>) {
		const auto wide = static_cast<long long>(i);
		if (wide < 0 || static_cast<unsigned long long>(wide) >= limit)
			engine_fault_index(wide, size, name, what, line);
	} else {
		const auto wide = static_cast<unsigned long long>(i);
		if (wide >= limit)
			engine_fault_index(wide > 0x7fffffffffffffffULL
			                       ? 0x7fffffffffffffffLL
			                       : static_cast<long long>(wide),
			                   size, name, what, line);
	}
	return i;
}

// A local that may not yet hold a value, read.
template <class T>
constexpr const T &read(const T &value, bool given, const char *name,
                        unsigned line = __builtin_LINE())
{
	if (!given)
		engine_fault_unset(name, line);
	return value;
}

// ...read and then written, as ++ and += do.
template <class T>
constexpr T &update(T &value, bool given, const char *name, unsigned line = __builtin_LINE())
{
	if (!given)
		engine_fault_unset(name, line);
	return value;
}

// ...given a value, or its address or a reference to it handed on.
template <class T> constexpr T &give(T &value, bool &given)
{
	given = true;
	return value;
}

// One call of a function of the file, for as long as it runs.
class Call {
public:
	explicit Call(const char *function)
	{
		if (++depth > max_depth || engine_fault_stack_low())
			engine_fault_deep(function, depth);
	}
	Call(const Call &) = delete;
	Call &operator=(const Call &) = delete;
	~Call() { --depth; }
};

} // namespace engine_faults
