// A file descriptor that closes itself, and the pipes made of them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace check {

class Fd {
public:
	Fd() = default;
	explicit Fd(int fd) : fd_(fd) {}
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	Fd(Fd &&other) noexcept : fd_(other.release()) {}
	Fd &operator=(Fd &&other) noexcept
	{
		reset(other.release());
		return *this;
	}
	~Fd() { reset(); }

	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			close(fd_);
		fd_ = fd;
	}
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}
	int get() const { return fd_; }
	explicit operator bool() const { return fd_ >= 0; }

private:
	int fd_ = -1;
};

// Both ends close on exec.
inline bool make_pipe(Fd &read_end, Fd &write_end)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return false;
	read_end.reset(fds[0]);
	write_end.reset(fds[1]);
	return true;
}

inline void set_nonblocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

enum class Stream { open, ended, over_limit };

// Appends what can be read now from a non-blocking descriptor; a text that
// goes over `limit` is cut there, so that what is kept does not depend on
// how the reads fell.
inline Stream read_available(int fd, std::string &text, std::size_t limit)
{
	char buffer[65536];
	for (;;) {
		if (text.size() > limit) {
			text.resize(limit);
			return Stream::over_limit;
		}
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0) {
			text.append(buffer, static_cast<std::size_t>(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		// EIO on a terminal: every descriptor of the program's side is closed.
		return n < 0 && errno == EAGAIN ? Stream::open : Stream::ended;
	}
}

} // namespace check
