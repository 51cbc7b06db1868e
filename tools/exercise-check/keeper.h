// The process a checker's cases run under, one case after another: it
// starts each case's program under the case's limits, watches the memory
// and the processes the case uses, says how the program ended, and ends
// all the case started.  In the sandbox it is the first process of the
// sandbox's own process numbers, which nothing in a case can signal,
// stop or trace, and each process it starts is refused a few system calls
// (syscall_filter.h); without the sandbox it is a subreaper, as exposed
// to the program as the teacher is.  It is the checker's own program,
// started with `keeper_argument` first:
//	exercise-check --be-case-keeper SOCKET sandboxed|plain [--as UID GID NAME]
//	    [--scratch DIR] [--runnable PATH] [--readable PATH]... -- PATH ARG...
// It talks to the checker over SOCKET (protocol.h); until it is ready, a
// reason it cannot go on is one line on its standard error.
#pragma once

namespace check {

inline constexpr const char *keeper_argument = "--be-case-keeper";

// The sandbox's working directory of a case, its HOME, and its /tmp: each
// emptied once the case has ended.
inline constexpr const char *case_home = "/case";
inline constexpr const char *case_tmp = "/tmp";

// The files a sandboxed case may make in its two directories together;
// more, and it is stopped.  Each takes memory that no size limit counts.
inline constexpr long case_files_max = 16384;

[[noreturn]] void keeper_main(int argc, char **argv);

} // namespace check
