// Opens /dev/null on any of descriptors 0 to 2 that the process was started
// without (CI may close standard input), before main.  Otherwise the first
// pipe made for a child would take that number, and handing the pipe to the
// child would close it again.
#include <fcntl.h>

namespace {

[[maybe_unused]] const bool standard_descriptors_open = [] {
	for (int fd = 0; fd <= 2; ++fd)
		if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
			return false;
	return true;
}();

} // namespace
