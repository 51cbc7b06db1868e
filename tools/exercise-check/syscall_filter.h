// The system calls a sandboxed program is refused, each with EPERM: making
// namespaces of its own (in one, it could mount a file system of any size
// and hold memory that no process shows), memory that no process holds
// (memfd_create, System V shared memory, message queues and semaphores,
// which would also outlive the case in the sandbox), the kernel's keyrings,
// typing into a terminal (TIOCSTI), io_uring, perf events, BPF and
// userfaultfd.  clone3 says ENOSYS, which C libraries take for "use
// clone", whose flags the filter can see.
#pragma once

#include <memory>
#include <string_view>

namespace check {

class SyscallFilter {
public:
	virtual ~SyscallFilter() = default;
	// For the calling thread and all it starts, for good: errno on failure.
	virtual int load() const = 0;
};

// Null, with the reason in `why`, where the filter cannot be made (a
// checker built without libseccomp).
std::unique_ptr<SyscallFilter> make_syscall_filter(std::string_view &why);

} // namespace check
