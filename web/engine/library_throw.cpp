// What libc++, built without exceptions, would have thrown, thrown here
// (library_abort.cpp hands it on).  A file of its own, so that a program
// that never reaches the library's throws carries none of these classes.
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

extern "C" [[noreturn]] void engine_end_with(const char *words);

namespace {

template <class Exception> [[noreturn]] void throw_with_message(const char *message)
{
	throw Exception(message);
}

template <class Exception> [[noreturn]] void throw_without_message(const char *)
{
	throw Exception();
}

// What libc++, built without exceptions, would have thrown.
struct LibraryException {
	const char *name;
	void (*raise)(const char *message);
};
constexpr LibraryException library_exceptions[] = {
    {"out_of_range", throw_with_message<std::out_of_range>},
    {"invalid_argument", throw_with_message<std::invalid_argument>},
    {"length_error", throw_with_message<std::length_error>},
    {"logic_error", throw_with_message<std::logic_error>},
    {"domain_error", throw_with_message<std::domain_error>},
    {"range_error", throw_with_message<std::range_error>},
    {"overflow_error", throw_with_message<std::overflow_error>},
    {"underflow_error", throw_with_message<std::underflow_error>},
    {"bad_array_new_length", throw_without_message<std::bad_array_new_length>},
    {"bad_cast", throw_without_message<std::bad_cast>},
};

} // namespace

extern "C" {

// libc++'s words for a throw it cannot make ("out_of_range was thrown in
// -fno-exceptions mode with message \"%s\"") and the message: thrown here
// as the exception itself (library_abort.cpp); any other abort of the
// library ends the run with its words.
[[noreturn]] void engine_library_throw(const char *format, const char *message)
{
	constexpr const char thrown[] = " was thrown in -fno-exceptions mode";
	for (const LibraryException &e : library_exceptions) {
		const std::size_t length = std::strlen(e.name);
		if (std::strncmp(format, e.name, length) == 0 &&
		    std::strncmp(format + length, thrown, sizeof thrown - 1) == 0)
			e.raise(message != nullptr ? message : "");
	}
	engine_end_with(message != nullptr ? message : format);
}

} // extern "C"
