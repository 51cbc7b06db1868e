// The most memory a program may have: its module's memory maximum, set
// when it is linked (compiler/clang.mjs), so that a program that allocates
// without end is stopped there instead of growing the tab.  The worker
// names the fault when a run ends at it (worker.js, memoryFault).
export const MEMORY_LIMIT = 256 * 1024 * 1024;

export const MEMORY_WORDS = `the program used more than the ${MEMORY_LIMIT / (1024 * 1024)} MiB of memory it may have`;

// Whether a run that failed with `error` (its fault already named: `fault`,
// as worker.js's faultOf names it) ran out of memory, its memory now
// `bytes` long: an allocation refused (std::bad_alloc), or a trap with the
// memory within a few pages of its maximum (an allocation that aborts, in
// a program built without exceptions).
export function outOfMemory(fault, error, bytes) {
	if (fault === 'exception') return /^std::bad_alloc\b/.test(String(error?.message ?? ''));
	return fault !== null && bytes + 4 * 1024 * 1024 >= MEMORY_LIMIT;
}
