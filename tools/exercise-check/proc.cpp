/*
 * Reads the process tree and the state of its threads from the text files under /proc. Processes
 * may end between one read and the next, so a file that cannot be opened gives empty text, a task
 * directory that cannot be opened gives no threads, and the callers go on with what is left. Both
 * the search for children and `activity` go thread by thread, because the kernel keeps child
 * lists, states and current calls for each thread.
 */
#include "proc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace check::proc {

std::string read_file(const std::string &path)
{
	std::string text;
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return text;
	char buffer[4096];
	for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
		text.append(buffer, static_cast<std::size_t>(n));
	close(fd);
	return text;
}

namespace {

std::vector<std::string> tasks(pid_t pid)
{
	std::vector<std::string> all;
	std::error_code error;
	for (const auto &entry :
	     std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
		all.push_back(entry.path().string());
	return all;
}

// The fields of a stat line after the command's name, which may hold
// anything, parentheses and blanks included.
std::vector<std::string> stat_fields(const std::string &stat)
{
	std::vector<std::string> fields;
	// The last parenthesis closes the name even when the name holds others: "7 (a) b) S 1" gives
	// "S" and "1". The first field returned is thus the line's third, the state.
	std::size_t paren = stat.rfind(')');
	if (paren == std::string::npos)
		return fields;
	const char *p = stat.c_str() + paren + 1;
	while (*p) {
		while (*p == ' ')
			++p;
		const char *start = p;
		while (*p && *p != ' ' && *p != '\n')
			++p;
		if (p > start)
			fields.emplace_back(start, p);
		if (*p == '\n')
			break;
	}
	return fields;
}

} // namespace

std::vector<pid_t> children(pid_t parent)
{
	std::vector<pid_t> found;
	for (const auto &task : tasks(parent)) {
		std::string list = read_file(task + "/children");
		const char *p = list.c_str();
		char *end = nullptr;
		// When no number is left, strtol sets `end` back to `p`, which ends the loop; an empty
		// list ends it at once.
		for (long child; (child = std::strtol(p, &end, 10)), end != p; p = end)
			if (child > 0)
				found.push_back(static_cast<pid_t>(child));
	}
	return found;
}

std::vector<pid_t> descendants(pid_t root)
{
	// The list grows while the index walks it, so each process found has its own children looked
	// up in turn. The search before each addition keeps a process from being listed twice, which
	// also makes the walk end. The root is there only to start it and is erased afterwards.
	std::vector<pid_t> all{root};
	for (std::size_t i = 0; i < all.size(); ++i)
		for (pid_t child : children(all[i]))
			if (std::find(all.begin(), all.end(), child) == all.end())
				all.push_back(child);
	all.erase(all.begin());
	return all;
}

std::string link_of(const std::string &path)
{
	char target[4096];
	ssize_t n = readlink(path.c_str(), target, sizeof target);
	// readlink adds no terminating null, so the length it returns sets the string's end.
	return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

Activity activity(const std::vector<pid_t> &processes, const std::string &terminal)
{
	static const long reads[] = {SYS_read, SYS_readv, SYS_pread64};
	static const long waits[] = {
	    SYS_ppoll,        SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_poll
	    SYS_poll,
#endif
#ifdef SYS_select
	    SYS_select,
#endif
#ifdef SYS_epoll_wait
	    SYS_epoll_wait,
#endif
#ifdef SYS_epoll_pwait2
	    SYS_epoll_pwait2,
#endif
	};
	static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
	Activity now;
	for (pid_t pid : processes) {
		// The fields start at the line's third, so field n is at index n - 3: utime, 14, is at 11
		// and cstime, 17, at 14. They count clock ticks: at 100 a second, 250 ticks add 2.5
		// seconds.
		std::vector<std::string> fields =
		    stat_fields(read_file("/proc/" + std::to_string(pid) + "/stat"));
		// utime, stime, cutime and cstime are fields 14 to 17 of the line.
		if (fields.size() > 14)
			for (std::size_t i = 11; i <= 14; ++i)
				now.cpu_seconds += std::strtod(fields[i].c_str(), nullptr) / ticks;
		for (const auto &task : tasks(pid)) {
			std::string status = read_file(task + "/status");
			std::size_t count = status.find("\nvoluntary_ctxt_switches:");
			if (count != std::string::npos)
				now.voluntary_switches +=
				    std::strtoll(status.c_str() + count +
				                     std::strlen("\nvoluntary_ctxt_switches:"),
				                 nullptr, 10);
			std::vector<std::string> task_fields =
			    stat_fields(read_file(task + "/stat"));
			// A thread that has gone since it was listed gets '?', which matches no state below
			// and so counts as neither working nor waiting.
			char state = task_fields.empty() ? '?' : task_fields[0][0];
			if (state == 'R' || state == 'D') {
				now.running = true;
				continue;
			}
			// The call's number and its first argument, or "running" while
			// it runs, which is no call's number.
			std::string call = read_file(task + "/syscall");
			char *end = nullptr;
			long number = !call.empty() && call[0] >= '0' && call[0] <= '9'
			                  ? std::strtol(call.c_str(), &end, 10)
			                  : -1;
			if (state != 'S')
				continue;
			if (std::find(std::begin(reads), std::end(reads), number) !=
			    std::end(reads)) {
				// For a line that begins "0 0x3", `number` is 0 and `end` is left before " 0x3",
				// which base 16 reads as descriptor 3.
				long fd = end ? std::strtol(end, nullptr, 16) : -1;
				now.reading = now.reading || terminal.empty() ||
				              link_of("/proc/" + std::to_string(pid) + "/fd/" +
				                      std::to_string(fd)) == terminal;
			}
			if (std::find(std::begin(waits), std::end(waits), number) !=
			    std::end(waits))
				now.reading = true;
			if (number == SYS_write || number == SYS_writev || number == SYS_pwrite64)
				now.writing = true;
		}
	}
	return now;
}

bool has_descriptor(pid_t pid, int fd)
{
	return access(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(),
	              F_OK) == 0;
}

std::string own_executable()
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

pid_t outer_pid(pid_t parent, pid_t inner)
{
	for (pid_t child : children(parent)) {
		// "NSpid:\t12345\t7": its number here, then in each namespace below.
		std::string status = read_file("/proc/" + std::to_string(child) + "/status");
		std::size_t at = status.find("\nNSpid:");
		if (at == std::string::npos)
			continue;
		// The match at `at` begins with the newline before "NSpid:", so the search for the line's
		// end must start one further on, or it would find that same newline.
		std::size_t end = status.find('\n', at + 1);
		std::string line = status.substr(at + 1, end - at - 1);
		// The last number is the one in the innermost namespace: for "NSpid:\t12345\t7" it is 7,
		// and the child is returned by its number here, 12345.
		std::size_t last = line.find_last_of(" \t");
		if (last != std::string::npos &&
		    std::strtol(line.c_str() + last + 1, nullptr, 10) == inner)
			return child;
	}
	return -1;
}

} // namespace check::proc
