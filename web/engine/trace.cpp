#include "trace.h"

#include <emscripten.h>

namespace engine_trace {

State state;

namespace {

EM_JS(void, engine_tick, (const State *s), { Module.engine.tick(s); });

} // namespace

void tick()
{
	engine_tick(&state);
}

} // namespace engine_trace

// Where the worker finds the ring and the counts, and how they are laid out.
extern "C" EMSCRIPTEN_KEEPALIVE const engine_trace::State *engine_trace_state()
{
	return &engine_trace::state;
}

extern "C" EMSCRIPTEN_KEEPALIVE const engine_trace::Layout *engine_trace_layout()
{
	return &engine_trace::layout;
}
