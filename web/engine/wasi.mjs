// Runs a program built by the page's compiler (compiler/clang.mjs): a
// wasm32-wasip1 command whose console reads descriptor 0 and writes
// descriptor 1.  The module gets the three calls it needs of WASI (fd_read,
// fd_write, proc_exit) over the worker's `engine` (worker.js's createRun),
// and comes back as the small object createRun drives: the trace's state,
// the memory, and main.
//
// A read that must wait for the page's next line, and a write the page has
// fallen too far behind on, suspend the module.  Two ways:
// - 'jspi': WebAssembly.Suspending and WebAssembly.promising, where the
//   engine has them (Chromium, Firefox);
// - 'asyncify': a module rewritten by Binaryen's Asyncify pass
//   (compiler/asyncify.mjs), which unwinds its own stack; anywhere else, and
//   Node.
// A module that never waits (its input all there, its output taken at
// once), as Check's verdicts are (check/judge.mjs), runs 'direct'.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_NOSYS = 52;
const FILETYPE_CHARACTER_DEVICE = 2;

// What the module's end throws through its own frames.
class ProcExit extends Error {
	constructor(status) {
		super(`exit ${status}`);
		this.status = status;
	}
}

// A run that an exception no catch took ended; the message is its type
// and what it says ("std::out_of_range: vector").
export class UncaughtException extends Error {
	constructor(message) {
		super(message);
		this.name = 'UncaughtException';
	}
}

function cString(u8, at) {
	let end = at;
	while (u8[end] !== 0) ++end;
	return new TextDecoder().decode(u8.subarray(at, end));
}

export function hasJspi() {
	return typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
}

// The suspending imports as Asyncify must be told of them.
export const suspendingImports = ['wasi_snapshot_preview1.fd_read', 'wasi_snapshot_preview1.fd_write'];

// `compiled`: a WebAssembly.Module; `engine`: the worker's side; `mode`:
// 'jspi', 'asyncify' or 'direct'.  Resolves to {HEAP32, HEAPU32, HEAPU8, _engine_trace_state,
// _engine_trace_layout, ccall}.
export async function instantiate(compiled, engine, mode) {
	let memory = null;
	let exports = null;
	let views = null;

	function heap() {
		if (views === null || views.u8.buffer !== memory.buffer) {
			const buffer = memory.buffer;
			views = { u8: new Uint8Array(buffer), i32: new Int32Array(buffer), u32: new Uint32Array(buffer) };
		}
		return views;
	}

	// The iovecs at `iovs`: [{at, length}].
	function iovecs(iovs, count) {
		const { u32 } = heap();
		const list = [];
		for (let i = 0; i < count; ++i) list.push({ at: u32[(iovs >> 2) + 2 * i], length: u32[(iovs >> 2) + 2 * i + 1] });
		return list;
	}

	// Each returns a WASI errno, or a promise of one when the module must
	// wait; the promise is for suspend() to deal with.
	function fdWrite(fd, iovs, count, written) {
		const { u8 } = heap();
		let total = 0;
		const parts = [];
		for (const { at, length } of iovecs(iovs, count)) {
			parts.push(u8.slice(at, at + length));
			total += length;
		}
		heap().u32[written >> 2] = total;
		// Standard error goes to the terminal as at a terminal, unless the
		// run keeps it apart (Check's).
		if (fd === 2 && engine.separateErrors) {
			engine.errorOutput(concat(parts, total));
			return ERRNO_SUCCESS;
		}
		if (fd !== 1 && fd !== 2) return ERRNO_BADF;
		if (total === 0) return ERRNO_SUCCESS;
		// The trace's count of what the console handed on (trace.h).
		exports.engine_trace_wrote?.(total);
		if (engine.output(concat(parts, total)) !== 0) return engine.drained().then(() => ERRNO_SUCCESS);
		return ERRNO_SUCCESS;
	}

	function fdRead(fd, iovs, count, read) {
		if (fd !== 0) return ERRNO_BADF;
		const attempt = () => {
			// The console reads into one buffer at a time.
			const [first] = iovecs(iovs, count);
			const n = first ? engine.input(heap().u8, first.at, first.length) : 0;
			if (n < 0) return engine.awaitInput().then(attempt);
			heap().u32[read >> 2] = n;
			return ERRNO_SUCCESS;
		};
		return attempt();
	}

	// The standard streams are a terminal's, so that the C library buffers
	// its output by lines (engine/terminal.cpp); any other descriptor is
	// none of the program's.
	function fdFdstatGet(fd, stat) {
		if (fd > 2) return ERRNO_BADF;
		const { u8 } = heap();
		u8.fill(0, stat, stat + 24);
		u8[stat] = FILETYPE_CHARACTER_DEVICE;
		return ERRNO_SUCCESS;
	}

	function procExit(status) {
		throw new ProcExit(status);
	}

	const unwinder = mode === 'asyncify' ? asyncify() : null;
	const suspend = mode === 'jspi' ? jspiSuspend : mode === 'asyncify' ? unwinder.wrap : (f) => f;
	const wasi = {
		fd_write: suspend(fdWrite),
		fd_read: suspend(fdRead),
		proc_exit: procExit,
		fd_fdstat_get: fdFdstatGet,
	};
	const imports = { wasi_snapshot_preview1: {}, engine: { tick: (state) => engine.tick(state) } };
	for (const { module, name, kind } of WebAssembly.Module.imports(compiled)) {
		if (module !== 'wasi_snapshot_preview1' || kind !== 'function') continue;
		// The rest of WASI the C library may name (closing or seeking a
		// standard stream) has nothing to do here.
		imports.wasi_snapshot_preview1[name] = wasi[name] ?? (() => (name === 'fd_close' || name === 'fd_seek' ? ERRNO_BADF : ERRNO_NOSYS));
	}
	const instance = await WebAssembly.instantiate(compiled, imports);
	exports = instance.exports;
	memory = exports.memory;

	const start =
		mode === 'jspi'
			? WebAssembly.promising(exports._start)
			: mode === 'asyncify'
				? unwinder.run(exports, exports._start)
				: async () => exports._start();

	async function main() {
		try {
			await start();
			return 0;
		} catch (error) {
			if (error instanceof ProcExit) return error.status;
			// An exception that left main, or std::terminate: the runtime
			// knows which (engine/exceptions.cpp).
			const ending = exports.engine_ending?.(error instanceof WebAssembly.Exception ? 1 : 0);
			if (ending) throw new UncaughtException(cString(heap().u8, ending));
			throw error;
		}
	}

	return {
		get HEAP32() {
			return heap().i32;
		},
		get HEAPU32() {
			return heap().u32;
		},
		get HEAPU8() {
			return heap().u8;
		},
		_engine_trace_state: () => exports.engine_trace_state(),
		_engine_trace_layout: () => exports.engine_trace_layout(),
		// main, then the end of the run: the C library's exit has already
		// written out what the console held.
		ccall(name) {
			return name === 'main' ? main() : Promise.resolve();
		},
	};
}

// The bytes of `parts` in one array (`parts` itself when there is one).
export function concat(parts, total = parts.reduce((n, p) => n + p.length, 0)) {
	if (parts.length === 1) return parts[0];
	const all = new Uint8Array(total);
	let at = 0;
	for (const p of parts) {
		all.set(p, at);
		at += p.length;
	}
	return all;
}

function jspiSuspend(f) {
	return new WebAssembly.Suspending(f);
}

// Asyncify's states, as asyncify_get_state() gives them.
const UNWINDING = 1;
const REWINDING = 2;

// An import that may return a promise suspends the module: its first call
// keeps the promise and starts the unwind; once it has settled, the export
// is called again to rewind, the same import is reached again and returns
// what the promise gave.
function asyncify() {
	let exports = null;
	let data = 0;
	let pending = null;
	let value;
	return {
		wrap(f) {
			return (...args) => {
				if (exports.asyncify_get_state() === REWINDING) {
					exports.asyncify_stop_rewind();
					return value;
				}
				const result = f(...args);
				if (!(result instanceof Promise)) return result;
				pending = result;
				// A fresh record for each wait; the rewind reads it back.
				data = exports.engine_asyncify_data();
				exports.asyncify_start_unwind(data);
				return 0;
			};
		},
		run(instanceExports, entry) {
			exports = instanceExports;
			if (typeof exports.asyncify_get_state !== 'function') throw new Error('this module was not built for Asyncify');
			return async () => {
				for (;;) {
					entry();
					if (exports.asyncify_get_state() !== UNWINDING) return;
					exports.asyncify_stop_unwind();
					value = await pending;
					pending = null;
					exports.asyncify_start_rewind(data);
				}
			};
		},
	};
}
