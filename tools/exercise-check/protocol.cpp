/*
 * Carries requests and reports as the bytes of their structs, one struct to a message, with
 * descriptors alongside as ancillary data. The public calls hand their struct to `send_message` or
 * `receive_message`, which succeed only when exactly its size went through, so an error, a closed
 * peer and a message too short all give false. Both ends must share the same struct layout.
 */
#include "protocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace check {

namespace {

// Sizes the control buffers of both directions; a sender must pass no more descriptors than this.
constexpr int fds_max = 3;

bool send_message(int socket, const void *data, std::size_t size, const int *fds, int count)
{
	iovec part{const_cast<void *>(data), size};
	msghdr message{};
	message.msg_iov = &part;
	message.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * fds_max)] = {};
	if (count > 0) {
		message.msg_control = control;
		message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<unsigned>(count));
		cmsghdr *header = CMSG_FIRSTHDR(&message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		// The header's length leaves out the padding at the end that the buffer's length includes:
		// for three descriptors on 64-bit Linux, 28 bytes against 32.
		header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<unsigned>(count));
		std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<unsigned>(count));
	}
	ssize_t sent;
	// MSG_NOSIGNAL makes a closed peer an error returned here, not a SIGPIPE that could end the
	// process.
	while ((sent = sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
	}
	return sent == static_cast<ssize_t>(size);
}

bool receive_message(int socket, void *data, std::size_t size, Fd *fds, int room)
{
	iovec part{data, size};
	msghdr message{};
	message.msg_iov = &part;
	message.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * fds_max)] = {};
	message.msg_control = control;
	message.msg_controllen = sizeof control;
	ssize_t got;
	while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
	}
	int kept = 0;
	for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
	     header = CMSG_NXTHDR(&message, header)) {
		if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
			continue;
		std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
		for (std::size_t i = 0; i < count; ++i) {
			int fd = -1;
			std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
			// Owned at once, so that a descriptor beyond `room`, or one that came where none was
			// asked for, is not left open.
			Fd owned(fd);
			if (fds && kept < room)
				fds[kept++] = std::move(owned);
		}
	}
	return got == static_cast<ssize_t>(size);
}

} // namespace

bool make_socket_pair(Fd &one, Fd &other)
{
	int ends[2];
	// SOCK_SEQPACKET keeps message boundaries, so one receive never joins two structs.
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
		return false;
	one.reset(ends[0]);
	other.reset(ends[1]);
	return true;
}

bool send_request(int socket, const Request &request, const int *fds, int count)
{
	return send_message(socket, &request, sizeof request, fds, count);
}

bool receive_request(int socket, Request &request, Fd *fds, int room)
{
	return receive_message(socket, &request, sizeof request, fds, room);
}

bool send_report(int socket, const Report &report)
{
	return send_message(socket, &report, sizeof report, nullptr, 0);
}

bool receive_report(int socket, Report &report)
{
	return receive_message(socket, &report, sizeof report, nullptr, 0);
}

} // namespace check
