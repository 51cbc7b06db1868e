// What the worker asks of every module, for a program built without its
// trace: the benchmark's measure of what the trace costs.
extern "C" unsigned engine_trace_locals()
{
	return 0;
}
