// What a traced program has beside its main, for the worker and its WASI
// adapter (worker.js, wasi.mjs): the trace's ring, a call out to the worker
// at most once every few thousand steps, and room for Asyncify to keep the
// stack of a read that waits.  The console itself is the standard one: it reads
// descriptor 0 and writes descriptor 1, which the adapter hands to the page.
#include "trace.h"

#include <cstddef>

namespace engine_trace {

State state;

namespace {

[[clang::import_module("engine"), clang::import_name("tick")]] void engine_tick(const State *s);

} // namespace

void tick()
{
	engine_tick(&state);
}

} // namespace engine_trace

// Where the worker finds the ring and the counts, and how trace.h lays them
// out.
extern "C" const engine_trace::State *engine_trace_state()
{
	return &engine_trace::state;
}

extern "C" const engine_trace::Field *engine_trace_layout()
{
	return engine_trace::layout;
}

// The adapter hands `size` more bytes of the console's output to the page:
// the steps tell where the output stood from this count.
extern "C" void engine_trace_wrote(std::size_t size)
{
	engine_trace::state.written += size;
}

// Asyncify's record of a suspended call: its two pointers, then the saved
// locals of every frame on the way down.  A read waits at most a few frames
// deep, so 8 KiB is plenty; only the modules built for Asyncify use it.
struct AsyncifyData {
	char *at;
	char *end;
	alignas(16) char stack[8192];
};
AsyncifyData engine_asyncify{};

extern "C" AsyncifyData *engine_asyncify_data()
{
	engine_asyncify.at = engine_asyncify.stack;
	engine_asyncify.end = engine_asyncify.stack + sizeof engine_asyncify.stack;
	return &engine_asyncify;
}
