// The C library's standard streams as they are at a terminal: standard
// output is line-buffered (wasi.mjs says the descriptors are terminals) and
// whatever it holds is written out before the program reads its input, so
// that a prompt written by printf or std::cout is on the screen before the
// read waits for the line typed.  These take the place of the C library's
// read and readv, which its stdio reads with.
#include <cerrno>
#include <cstdio>
#include <sys/uio.h>
#include <unistd.h>
#include <wasi/api.h>

namespace {

// fflush(nullptr) flushes every stream in use, and none of a program that
// writes by the console alone.
void flush_output(int fd)
{
	if (fd == 0)
		std::fflush(nullptr);
}

ssize_t read_into(int fd, const struct iovec *iov, int count)
{
	flush_output(fd);
	std::size_t n = 0;
	const __wasi_errno_t error = __wasi_fd_read(
	    fd, reinterpret_cast<const __wasi_iovec_t *>(iov), static_cast<std::size_t>(count), &n);
	if (error != 0) {
		errno = error;
		return -1;
	}
	return static_cast<ssize_t>(n);
}

} // namespace

extern "C" {

ssize_t read(int fd, void *data, std::size_t size)
{
	const struct iovec iov = {data, size};
	return read_into(fd, &iov, 1);
}

ssize_t readv(int fd, const struct iovec *iov, int count)
{
	return read_into(fd, iov, count);
}

} // extern "C"
