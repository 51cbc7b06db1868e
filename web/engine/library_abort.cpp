// libc++ itself is built without exceptions: where it would throw (std::stoi
// of a text that holds no number, std::string::at past the end) it calls
// __libcpp_verbose_abort with words such as "out_of_range was thrown in
// -fno-exceptions mode with message \"%s\"" and the message.  This
// definition takes the place of the library's own and throws the exception
// instead (exceptions.cpp), so that a program catches it as it would
// natively.  It has a file of its own because libc++'s headers declare it
// noexcept, and a noexcept function could not let the exception out.
#include <__config>

extern "C" [[noreturn]] void engine_library_throw(const char *format, const char *message);

_LIBCPP_BEGIN_NAMESPACE_STD

[[noreturn]] void __libcpp_verbose_abort(const char *format, ...)
{
	const char *message = nullptr;
	for (const char *c = format; *c != '\0'; ++c) {
		if (c[0] == '%' && c[1] == 's') {
			__builtin_va_list arguments;
			__builtin_va_start(arguments, format);
			message = __builtin_va_arg(arguments, const char *);
			__builtin_va_end(arguments);
			break;
		}
	}
	engine_library_throw(format, message);
}

_LIBCPP_END_NAMESPACE_STD
