// The programs' console in the web build: the source waits for the page's
// next line and the sink hands the bytes to the page, both through the
// worker (worker.js).  A wait suspends the module (Asyncify) and lets the
// worker take the page's messages.
#include "console"
#include "trace.h"

#include <emscripten.h>

#include <cstdlib>

// Hands the bytes over; nonzero when the page has fallen too far behind.
EM_JS(int, engine_output, (const char *data, std::size_t size),
      { return Module.engine.output(HEAPU8.slice(data, data + size)); });
// Returns once the page has caught up.
EM_ASYNC_JS(void, engine_drain, (), { await Module.engine.drained(); });
// Copies up to `capacity` bytes of the input that has come; returns how
// many, 0 at the end of the input, -1 when none is there yet.
EM_JS(int, engine_input, (char *data, std::size_t capacity),
      { return Module.engine.input(HEAPU8, data, capacity); });
EM_ASYNC_JS(void, engine_await_input, (), { await Module.engine.awaitInput(); });
// Reports the end of the run and never returns: the module stays suspended
// until the worker goes.
EM_ASYNC_JS(void, engine_exit, (int status), {
	Module.engine.exit(status);
	await new Promise(function(){});
});

namespace console {

namespace {

int write_page(void *, const char *data, std::size_t size)
{
	engine_trace::state.written += size;
	if (engine_output(data, size) != 0)
		engine_drain();
	return 0;
}

std::size_t read_page(void *, char *data, std::size_t capacity)
{
	int n;
	while ((n = engine_input(data, capacity)) < 0)
		engine_await_input();
	return static_cast<std::size_t>(n);
}

} // namespace

constinit BasicConsole standard_console{{read_page, nullptr}, {write_page, nullptr}};

void end_now(int status)
{
	standard_console.flush();
	engine_exit(status);
	std::abort();
}

} // namespace console

// The worker calls this when main has returned, before it reports the end.
extern "C" EMSCRIPTEN_KEEPALIVE void engine_end()
{
	console::standard_console.flush();
}
