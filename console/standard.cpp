// The programs' console over the process's standard input and output.  This
// file is built into each program with CONSOLE_PROGRAM_NAME set to its name,
// which heads the message for lost output.
#include "console"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define read _read
#define write _write
#else
#include <unistd.h>
#endif

#ifndef CONSOLE_PROGRAM_NAME
#error "CONSOLE_PROGRAM_NAME must name the program"
#endif

namespace console {

namespace {

int write_all(int fd, const char *data, std::size_t size)
{
	while (size > 0) {
		auto n = write(fd, data, static_cast<unsigned>(size));
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return errno != 0 ? errno : EIO;
		}
		data += n;
		size -= static_cast<std::size_t>(n);
	}
	return 0;
}

int write_stdout(void *, const char *data, std::size_t size)
{
	return write_all(1, data, size);
}

std::size_t read_stdin(void *, char *data, std::size_t capacity)
{
	for (;;) {
		auto n = read(0, data, static_cast<unsigned>(capacity));
		if (n >= 0)
			return static_cast<std::size_t>(n);
		if (errno != EINTR)
			return 0; // a read error counts as the end of the input
	}
}

// Output that cannot be written is a failed run, never a quiet success.
[[noreturn]] void lost_output(int error)
{
	constexpr std::string_view name = CONSOLE_PROGRAM_NAME ": write error: ";
	const char *reason = std::strerror(error);
	write_all(2, name.data(), name.size());
	write_all(2, reason, std::strlen(reason));
	write_all(2, "\n", 1);
	std::_Exit(1);
}

} // namespace

constinit BasicConsole standard_console{
    {read_stdin, nullptr}, {write_stdout, nullptr}, lost_output};

namespace {

// Whatever is still buffered goes out when main returns or exit is called,
// through the process's list of functions to run at its end: with GCC and
// Clang that list is built by the linker, so unlike a destructor it costs
// nothing at start-up.  _Exit after a lost write passes it by.
#ifdef __GNUC__
[[gnu::destructor]] void write_out_at_end()
{
	standard_console.flush();
}
#else
struct WriteOutAtEnd {
	~WriteOutAtEnd() { standard_console.flush(); }
} write_out_at_end;
#endif

} // namespace

void end_now(int status)
{
	standard_console.flush();
	std::exit(status);
}

} // namespace console
