#include "syscall_filter.h"

#include <cerrno>
#include <string_view>

#ifdef EXERCISES_SECCOMP
#include <csignal>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#endif

namespace check {

namespace {

#ifdef EXERCISES_SECCOMP

class Seccomp : public SyscallFilter {
public:
	explicit Seccomp(scmp_filter_ctx context) : context_(context) {}
	~Seccomp() override { seccomp_release(context_); }
	Seccomp(const Seccomp &) = delete;
	Seccomp &operator=(const Seccomp &) = delete;
	int load() const override { return -seccomp_load(context_); }

private:
	scmp_filter_ctx context_;
};

// Argument `argument` with the bits of `mask` as in `value`.  (libseccomp's
// SCMP_A0 and its kin are C's compound literals, which C++ does not have.)
scmp_arg_cmp masked(unsigned argument, scmp_datum_t mask, scmp_datum_t value)
{
	return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, mask, value};
}

// The argument that holds clone's flags: the second on s390, the first
// elsewhere.
scmp_arg_cmp clone_flag(scmp_datum_t flag)
{
#if defined(__s390__) || defined(__s390x__)
	return masked(1, flag, flag);
#else
	return masked(0, flag, flag);
#endif
}

#endif

} // namespace

std::unique_ptr<SyscallFilter> make_syscall_filter(std::string_view &why)
{
#ifdef EXERCISES_SECCOMP
	scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
	if (!context) {
		why = "libseccomp cannot make a filter";
		return nullptr;
	}
	auto filter = std::make_unique<Seccomp>(context);
#if defined(__x86_64__)
	// 32-bit programs run here too, and must meet the same filter.
	static_cast<void>(seccomp_arch_add(context, SCMP_ARCH_X86));
	static_cast<void>(seccomp_arch_add(context, SCMP_ARCH_X32));
#endif
	const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
	// A call this machine's kernel headers do not know is not there to make.
	for (const char *name :
	     {"unshare",        "setns",           "mount",        "umount2",      "pivot_root",
	      "chroot",         "open_tree",       "move_mount",   "fsopen",       "fsmount",
	      "fspick",         "mount_setattr",   "memfd_create", "memfd_secret", "shmget",
	      "msgget",         "semget",          "keyctl",       "add_key",      "request_key",
	      "io_uring_setup", "perf_event_open", "bpf",          "userfaultfd"}) {
		int call = seccomp_syscall_resolve_name(name);
		if (call != __NR_SCMP_ERROR)
			static_cast<void>(seccomp_rule_add(context, refuse, call, 0));
	}
	for (int flag : {CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWIPC,
	                 CLONE_NEWUTS, CLONE_NEWCGROUP})
		if (seccomp_rule_add(context, refuse, SCMP_SYS(clone), 1,
		                     clone_flag(static_cast<scmp_datum_t>(flag))) != 0) {
			why = "libseccomp cannot filter clone";
			return nullptr;
		}
	int clone3 = seccomp_syscall_resolve_name("clone3");
	if (clone3 != __NR_SCMP_ERROR)
		static_cast<void>(seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), clone3, 0));
	if (seccomp_rule_add(context, refuse, SCMP_SYS(ioctl), 1,
	                     masked(1, 0xffffffffu, TIOCSTI)) != 0) {
		why = "libseccomp cannot filter ioctl";
		return nullptr;
	}
	return filter;
#else
	why = "this exercise-check was built without libseccomp";
	return nullptr;
#endif
}

} // namespace check
