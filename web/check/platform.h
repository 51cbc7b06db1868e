// What the checker's verdict code takes from its platform that
// WebAssembly's has not: glibc's abbreviation and description of a signal
// (the page says a trap as the signal the same fault raises in a native
// run, check.cpp).  Given to each of the checker's files with -include;
// platform.cpp has them, and the calls of a throw.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

const char *sigabbrev_np(int number);
const char *sigdescr_np(int number);

#ifdef __cplusplus
}
#endif
