#include "platform.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

struct Signal {
	int number;
	const char *abbrev;
	const char *description;
	// The faults of engine/worker.js's faultOf that raise it natively (an
	// index outside or a value never given, as a build with checks stops).
	std::array<std::string_view, 3> faults;
};

// The signals a run in the page can end by, in glibc's words.
const Signal signals[] = {
    {SIGFPE, "FPE", "Floating point exception", {"division", "overflow"}},
    {SIGABRT, "ABRT", "Aborted", {"abort", "uninitialised"}},
    {SIGSEGV, "SEGV", "Segmentation fault", {"memory", "stack", "index"}},
};

const Signal *find(int number)
{
	for (const auto &signal : signals)
		if (signal.number == number)
			return &signal;
	return nullptr;
}

} // namespace

int signal_of_fault(std::string_view fault)
{
	for (const auto &signal : signals)
		for (std::string_view named : signal.faults)
			if (named == fault)
				return signal.number;
	return 0;
}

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
