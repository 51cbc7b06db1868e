// What the checker's verdict code takes from its platform that
// WebAssembly's has not: glibc's abbreviation and description of a signal,
// for the signals a run in the page ends by, and which of them a fault the
// engine traps with stands for (the page says a trap as the signal the same
// fault raises in a native run).  Given to each of the checker's files with
// -include; platform.cpp has them, and the calls of a throw.
#pragma once

#ifdef __cplusplus
#include <string_view>

// The signal a native run raises for the fault a trap is, as the worker
// names it (engine/worker.js, faultOf): SIGFPE, SIGABRT or SIGSEGV; 0 for
// a fault it does not name.
int signal_of_fault(std::string_view fault);

extern "C" {
#endif

const char *sigabbrev_np(int number);
const char *sigdescr_np(int number);

#ifdef __cplusplus
}
#endif
