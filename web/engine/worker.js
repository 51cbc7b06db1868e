// Runs one program in a module worker: feeds it the page's input, sends its
// output and the trace of its main routine back, and reports its end.  The
// messages are described in README.md, and made by start.mjs.  createRun()
// holds all of it, so that Node's tests run the same code with a module
// loaded from a file; `load` gives it the module as wasi.mjs instantiates it.
// The site's build bundles this file with what it imports.
import { ProgramFault, UncaughtException, instantiate } from './wasi.mjs';
import { KEPT_RING, traceMemory } from './layout.mjs';
import { startMessage } from './start.mjs';
import { outOfMemory } from './memory.mjs';

// The page gets output and trace at most about once a frame while the
// program is busy.
const FRAME_MS = 16;
// Steps sent in one trace message at most while the program runs, so that
// the page takes each in a fraction of a frame; a program that takes more
// steps than that in a frame is sent the latest KEPT_STEPS now and then,
// which is what stepping back needs.
const MAX_BATCH_STEPS = 10000;
const KEPT_STEPS = 100000;
const WINDOW_MS = 200;
// Output the page has not yet drawn beyond which the program is held.
const MAX_UNACKED = 1 << 20;

// The fault of the program's own that a trap is, from the engine's words
// (V8's, then SpiderMonkey's), or null for an error that is not the
// program's (a module that cannot load): 'division' (by zero), 'overflow'
// (the smallest integer divided by -1), 'memory' (an address outside the
// program's memory), 'stack' (a call stack too deep), 'abort' (abort(),
// or a trap the compiler put in) or 'exception' (one no catch took); or
// one the program's checks named, with its sentence (wasi.mjs,
// ProgramFault): 'index', 'overflow', 'division', 'uninitialised' or
// 'stack'.
const FAULTS = [
	['division', /divide by zero/i],
	['overflow', /divide result unrepresentable|integer overflow/i],
	['memory', /out of bounds/i],
	['stack', /call stack|too much recursion/i],
	['abort', /unreachable/i],
];

export function faultOf(error) {
	if (error instanceof UncaughtException) return 'exception';
	if (error instanceof ProgramFault) return error.fault;
	const words = String(error?.message ?? error);
	// A stack too deep is a RangeError or an InternalError of the engine's.
	const found = FAULTS.find(([fault, pattern]) => (fault === 'stack' || error instanceof WebAssembly.RuntimeError) && pattern.test(words));
	if (found) return found[0];
	return error instanceof WebAssembly.RuntimeError ? 'abort' : null;
}

export function createRun(post, load) {
	let module = null;
	let trace = null;
	let started = false;
	let finished = false;

	const pending = [];
	let pendingBytes = 0;
	let unacked = 0;
	let lastPost = 0;
	let drainWaiter = null;

	const input = [];
	let inputAt = 0;
	let inputEnded = false;
	let inputWaiter = null;

	let sentTotal = 0;
	// A run for Check (start's check) sends no trace, and sends its
	// standard error as it comes.
	let tracing = true;
	let sendErrors = false;

	function now() {
		return performance.now();
	}

	function postOutput() {
		if (pendingBytes === 0) return;
		const bytes = new Uint8Array(pendingBytes);
		let at = 0;
		for (const chunk of pending) {
			bytes.set(chunk, at);
			at += chunk.length;
		}
		pending.length = 0;
		pendingBytes = 0;
		post({ type: 'output', bytes }, [bytes.buffer]);
	}

	// The page holds every step from this number (from 0) on.
	let heldFrom = 0;
	let lastWindow = 0;

	// The step a read waits in was sent before its statement ended: its
	// test, if it is one, was not yet made (while (std::cin >> n)).  The
	// next message sends it again (`again`), as it stands when it has.
	let unfinished = false;

	function postSteps(from, t, fields) {
		const again = unfinished && from === sentTotal && from > 0;
		unfinished = false;
		const { batch, transfer } = trace.batch(again ? from - 1 : from);
		sentTotal = t;
		post({ type: 'trace', batch, ...fields, ...(again ? { again } : {}), counts: trace.counts(), total: t }, transfer);
	}

	// The steps since the last message.  A program that outruns the page
	// is sent the latest KEPT_STEPS every WINDOW_MS, and only its counts in
	// between.  When it stops for a while or for good (`whole`), the page
	// gets what it lacks of the latest KEPT_STEPS, all of them once more
	// (from) where steps were left out since, so that it can step back
	// through them.
	function postTrace(whole = false) {
		if (trace === null || !tracing) return;
		const t = trace.total();
		const since = t - sentTotal;
		const kept = Math.min(KEPT_RING, KEPT_STEPS);
		if (since <= (whole ? kept : MAX_BATCH_STEPS)) {
			if (whole && heldFrom > 0 && t - heldFrom < kept) {
				heldFrom = Math.max(0, t - kept);
				postSteps(heldFrom, t, { dropped: 0, from: heldFrom });
			} else {
				postSteps(t - since, t, { dropped: 0 });
			}
		} else if (whole || now() - lastWindow >= WINDOW_MS) {
			lastWindow = now();
			heldFrom = t - kept;
			postSteps(heldFrom, t, { dropped: since - kept });
		} else {
			post({ type: 'trace', batch: null, dropped: 0, counts: trace.counts(), total: t });
		}
	}

	function flush(whole = false) {
		postOutput();
		postTrace(whole);
		lastPost = now();
	}

	// All the ring holds, as the program stops for a while or for good.
	function flushAll() {
		flush(true);
	}

	function finish(status) {
		if (finished) return;
		flushAll();
		finished = true;
		post({ type: 'exit', status: status & 255 });
	}

	function fail(error) {
		if (finished) return;
		// What the program handed on before it failed was written, as a
		// native program's write is.
		flushAll();
		finished = true;
		const words = String(error && error.message ? error.message : error);
		let fault = faultOf(error);
		if (module && outOfMemory(fault, error, module.HEAP32.buffer.byteLength)) fault = 'memory-limit';
		// A fault the checks found says its line, and the step shown is
		// the statement it happened in.
		const said = error instanceof ProgramFault;
		const line = said ? error.line : null;
		post({ type: 'error', message: words, trap: fault !== null, fault, said, line, site: trace?.lastSite() ?? null });
	}

	function wake(waiter) {
		if (waiter !== null) waiter();
		return null;
	}

	// What the module calls, through wasi.mjs (its reads and writes) and
	// runtime.cpp (tick).
	const engine = {
		output(bytes) {
			pending.push(bytes);
			pendingBytes += bytes.length;
			unacked += bytes.length;
			if (now() - lastPost >= FRAME_MS) flush();
			return unacked > MAX_UNACKED ? 1 : 0;
		},
		drained() {
			// The page needs the output to acknowledge it; the trace keeps
			// to its pace of a frame.
			if (now() - lastPost >= FRAME_MS) flush();
			else postOutput();
			return new Promise((resolve) => {
				drainWaiter = resolve;
			});
		},
		input(heap, data, capacity) {
			if (input.length === 0) return inputEnded ? 0 : -1;
			const head = input[0];
			const n = Math.min(capacity, head.length - inputAt);
			heap.set(head.subarray(inputAt, inputAt + n), data);
			inputAt += n;
			if (inputAt === head.length) {
				input.shift();
				inputAt = 0;
			}
			return n;
		},
		async awaitInput() {
			flushAll();
			unfinished = tracing && sentTotal > 0;
			// Lines the page sent while the program was busy are still in
			// the worker's queue of messages: take them before saying the
			// program waits.
			await new Promise((resolve) => setTimeout(resolve, 0));
			if (input.length > 0 || inputEnded) return;
			post({ type: 'waiting', site: trace.lastSite() });
			await new Promise((resolve) => {
				inputWaiter = resolve;
			});
		},
		tick() {
			if (tracing) trace.collect();
			if (now() - lastPost >= FRAME_MS) flush();
		},
		exit: finish,
		get separateErrors() {
			return sendErrors;
		},
		errorOutput(bytes) {
			post({ type: 'stderr', bytes }, [bytes.buffer]);
		},
	};

	async function start(message) {
		tracing = message.check !== true;
		sendErrors = message.check === true;
		if (message.input != null) {
			const whole = new Uint8Array(message.input);
			if (whole.length > 0) input.push(whole);
			inputEnded = true;
		}
		try {
			module = await load(message.program, message.base, engine, message);
			trace = traceMemory(module);
		} catch (error) {
			fail(error);
			return;
		}
		post({ type: 'ready' });
		lastPost = now();
		try {
			const status = await module.ccall('main', 'number', [], [], { async: true });
			await module.ccall('engine_end', null, [], [], { async: true });
			finish(status);
		} catch (error) {
			fail(error);
		}
	}

	return {
		// A run of Check's that has come to its end: its worker may take the
		// next case.
		get checked() {
			return finished && !tracing && sendErrors;
		},
		receive(message) {
			switch (message.type) {
				case 'start':
					// One run per worker.
					if (!started) {
						started = true;
						start(message);
					}
					break;
				case 'line':
					input.push(new Uint8Array(message.bytes));
					inputWaiter = wake(inputWaiter);
					break;
				case 'eof':
					inputEnded = true;
					inputWaiter = wake(inputWaiter);
					break;
				case 'ack':
					unacked -= message.bytes;
					// Held, the program goes on once half is drawn, so that it
					// does not stop again at each write.
					if (unacked <= MAX_UNACKED / 2) drainWaiter = wake(drainWaiter);
					break;
			}
		},
	};
}

// P.wasm from the folder at `base`, run through wasi.mjs.  The prebuilt
// modules unwind by Asyncify, which every engine runs.  An edited program
// comes as its bytes in the start message (`wasm`), built for `mode`,
// 'jspi' or 'asyncify'.
async function loadFromSite(program, base, engine, { wasm = null, mode = 'asyncify' } = {}) {
	// The folder, with or without its final slash.
	base = base.endsWith('/') ? base : `${base}/`;
	const compiled = await (wasm ? WebAssembly.compile(wasm) : compile(new URL(`${program}.wasm`, base)));
	return instantiate(compiled, engine, wasm ? mode : 'asyncify');
}

// A server that does not call the module application/wasm still serves.
async function compile(url) {
	const response = await fetch(url);
	if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
	if (response.headers.get('content-type')?.startsWith('application/wasm')) return WebAssembly.compileStreaming(response);
	return WebAssembly.compile(await response.arrayBuffer());
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
	const post = (message, transfer) => self.postMessage(message, transfer);
	let run = createRun(post, loadFromSite);
	// Check runs case after case in the same worker, which takes longer to
	// start than most cases take to run (check/page.mjs).
	self.onmessage = (event) => {
		if (event.data.type === 'start' && event.data.check === true && run.checked) run = createRun(post, loadFromSite);
		run.receive(event.data);
	};
	// A worker named P runs P interactively at once, from the folder of
	// worker.js: a 'start' message would wait until the page that sent it
	// had finished what it was doing.
	if (self.name) run.receive(startMessage({ program: self.name, base: new URL('./', self.location.href) }));
}
