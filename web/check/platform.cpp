#include "platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

struct Signal {
	int number;
	const char *abbrev;
	const char *description;
};

// The signals a run in the page can end by (check.cpp), in glibc's words.
constexpr Signal signals[] = {
    {SIGABRT, "ABRT", "Aborted"},
    {SIGFPE, "FPE", "Floating point exception"},
    {SIGSEGV, "SEGV", "Segmentation fault"},
};

const Signal *find(int number)
{
	for (const auto &signal : signals)
		if (signal.number == number)
			return &signal;
	return nullptr;
}

} // namespace

extern "C" const char *sigabbrev_np(int number)
{
	const Signal *signal = find(number);
	return signal ? signal->abbrev : nullptr;
}

extern "C" const char *sigdescr_np(int number)
{
	const Signal *signal = find(number);
	return signal ? signal->description : nullptr;
}

// A throw, which the C++ runtime for WebAssembly, built without
// exceptions, has no calls for: it ends the module.  Nothing here catches,
// and the checker throws for tables the site's build has read already.
extern "C" void *__cxa_allocate_exception(size_t size)
{
	return std::malloc(size);
}

extern "C" [[noreturn]] void __cxa_throw(void *, void *, void (*)(void *))
{
	std::fputs("check: the checker's code threw, which it cannot do here\n", stderr);
	std::abort();
}
