// Runs one program in a module worker: feeds it the page's input, sends its
// output and the trace of its main routine back, and reports its end.  The
// messages are described in README.md.  createRun() holds all of it, so that
// Node's tests run the same code with a module loaded from a file; `load`
// gives it the module as wasi.mjs instantiates it.

// The page gets output and trace at most about once a frame while the
// program is busy.
const FRAME_MS = 16;
// Steps sent in one trace message at most.
const MAX_BATCH_STEPS = 10000;
// Output the page has not yet drawn beyond which the program is held.
const MAX_UNACKED = 1 << 20;
// The console's buffer: a step's output position is at most this far past
// the bytes handed to the page.
const CONSOLE_BUFFER = 512;

// The trace's memory as the module describes it (trace.h, Layout).
function traceLayout(module) {
	const at = module._engine_trace_layout() >> 2;
	const names = ['ringSteps', 'stepSize', 'testSize', 'maxLocals', 'maxSites', 'maxParts',
		'inputStateShift', 'total', 'written', 'counts', 'ring', 'tests'];
	const layout = {};
	names.forEach((name, i) => {
		layout[name] = module.HEAPU32[at + i];
	});
	return layout;
}

export function createRun(post, load) {
	let module = null;
	let stateAt = 0;
	let layout = null;
	let locals = 0;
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
	// A run for the check (start's trace: false, stderr: true) sends no
	// trace, and sends its standard error as it comes.
	let tracing = true;
	let sendErrors = false;

	function now() {
		return performance.now();
	}

	function postOutput() {
		if (pendingBytes === 0)
			return;
		const bytes = new Uint8Array(pendingBytes);
		let at = 0;
		for (const chunk of pending) {
			bytes.set(chunk, at);
			at += chunk.length;
		}
		pending.length = 0;
		pendingBytes = 0;
		post({type: 'output', bytes}, [bytes.buffer]);
	}

	function u64(offset) {
		const u32 = module.HEAPU32;
		const at = (stateAt + offset) >> 2;
		return u32[at] + u32[at + 1] * 2 ** 32;
	}

	function total() {
		return u64(layout.total);
	}

	function lastSite() {
		const t = total();
		if (t === 0)
			return 0;
		return module.HEAP32[((stateAt + layout.ring) >> 2) + ((t - 1) % layout.ringSteps) * layout.stepSize];
	}

	// The test recorded beside step number `n` (from 0) at ring slot `slot`,
	// or undefined when none was (a test whose step waited for input).
	function testAt(n, slot) {
		const i32 = module.HEAP32;
		const at = ((stateAt + layout.tests) >> 2) + slot * layout.testSize;
		if ((i32[at] >>> 0) !== (n + 1) % 2 ** 32)
			return undefined;
		const bits = i32[at + 1] >>> 0;
		const parts = [];
		for (let i = 0; i < layout.maxParts; ++i) {
			const evaluated = (bits >>> (1 + 2 * i)) & 1;
			parts.push(evaluated ? {value: ((bits >>> (2 + 2 * i)) & 1) === 1,
				operands: [i32[at + 3 + 2 * i], i32[at + 4 + 2 * i]]} : null);
		}
		return {value: (bits & 1) === 1, pass: i32[at + 2], parts};
	}

	function postTrace() {
		if (module === null || !tracing)
			return;
		const i32 = module.HEAP32;
		const t = total();
		const since = t - sentTotal;
		const sent = Math.min(since, MAX_BATCH_STEPS);
		const steps = new Array(sent);
		const ring = (stateAt + layout.ring) >> 2;
		// Output positions are kept to 32 bits: each is taken as the latest
		// number with those bits that is not past the output so far.
		const reach = u64(layout.written) + CONSOLE_BUFFER;
		const reachLow = reach % 2 ** 32;
		const stateMask = (1 << layout.inputStateShift) - 1;
		for (let k = 0; k < sent; ++k) {
			const n = t - sent + k;
			const slot = n % layout.ringSteps;
			const at = ring + slot * layout.stepSize;
			const flags = i32[at + 1] >>> 0;
			const step = new Array(3 + locals);
			step[0] = i32[at];
			step[1] = reach - ((reachLow - (i32[at + 2] >>> 0) + 2 ** 32) % 2 ** 32);
			step[2] = flags >>> layout.inputStateShift;
			for (let i = 0; i < locals; ++i)
				step[3 + i] = (flags & stateMask) >>> i & 1 ? i32[at + 3 + i] : null;
			const test = testAt(n, slot);
			if (test !== undefined)
				step.push(test);
			steps[k] = step;
		}
		const counts = {};
		const c = (stateAt + layout.counts) >> 2;
		const u32 = module.HEAPU32;
		for (let site = 0; site < layout.maxSites; ++site) {
			const n = u32[c + 2 * site] + u32[c + 2 * site + 1] * 2 ** 32;
			if (n > 0)
				counts[site] = n;
		}
		sentTotal = t;
		post({type: 'trace', steps, dropped: since - sent, counts, total: t});
	}

	function flush() {
		postOutput();
		postTrace();
		lastPost = now();
	}

	function finish(status) {
		if (finished)
			return;
		flush();
		finished = true;
		post({type: 'exit', status: status & 255});
	}

	// The start of what the module wrote on its standard error, to tell why
	// it failed.
	const ERRORS_KEPT = 4096;
	let errors = '';

	function fail(error) {
		if (finished)
			return;
		// What the program handed on before it failed was written, as a
		// native program's write is.
		flush();
		finished = true;
		const words = String(error && error.message ? error.message : error);
		// A fault of the program's own, as the engine words it: a division
		// by zero, an abort, an address out of bounds, a stack too deep.
		const trap = error instanceof WebAssembly.RuntimeError || /call stack|too much recursion/i.test(words);
		post({type: 'error', message: errors ? `${words}\n${errors}` : words, trap});
	}

	function wake(waiter) {
		if (waiter !== null)
			waiter();
		return null;
	}

	// What the module calls, through Module.engine (console_web.cpp and
	// trace.cpp).
	const engine = {
		output(bytes) {
			pending.push(bytes);
			pendingBytes += bytes.length;
			unacked += bytes.length;
			if (now() - lastPost >= FRAME_MS)
				flush();
			return unacked > MAX_UNACKED ? 1 : 0;
		},
		drained() {
			// The page needs the output to acknowledge it; the trace keeps
			// to its pace of a frame.
			if (now() - lastPost >= FRAME_MS)
				flush();
			else
				postOutput();
			return new Promise((resolve) => {
				drainWaiter = resolve;
			});
		},
		input(heap, data, capacity) {
			if (input.length === 0)
				return inputEnded ? 0 : -1;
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
			flush();
			// Lines the page sent while the program was busy are still in
			// the worker's queue of messages: take them before saying the
			// program waits.
			await new Promise((resolve) => setTimeout(resolve, 0));
			if (input.length > 0 || inputEnded)
				return;
			post({type: 'waiting', site: lastSite()});
			await new Promise((resolve) => {
				inputWaiter = resolve;
			});
		},
		tick() {
			if (now() - lastPost >= FRAME_MS)
				flush();
		},
		exit: finish,
		errorOutput(bytes) {
			if (sendErrors)
				post({type: 'stderr', bytes}, [bytes.buffer]);
			else if (errors.length < ERRORS_KEPT)
				errors += new TextDecoder().decode(bytes.subarray(0, ERRORS_KEPT - errors.length));
		},
	};

	async function start(message) {
		tracing = message.trace !== false;
		sendErrors = message.stderr === true;
		if (message.input != null) {
			const whole = new Uint8Array(message.input);
			if (whole.length > 0)
				input.push(whole);
			inputEnded = true;
		}
		try {
			module = await load(message.program, message.base, engine, message);
			stateAt = module._engine_trace_state();
			layout = traceLayout(module);
			locals = module._engine_trace_locals();
		} catch (error) {
			fail(error);
			return;
		}
		post({type: 'ready'});
		lastPost = now();
		try {
			const status = await module.ccall('main', 'number', [], [], {async: true});
			await module.ccall('engine_end', null, [], [], {async: true});
			finish(status);
		} catch (error) {
			fail(error);
		}
	}

	return {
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
				if (unacked <= MAX_UNACKED / 2)
					drainWaiter = wake(drainWaiter);
				break;
			}
		},
	};
}

// P.wasm from the folder at `base`, run through the engine's WASI adapter
// (wasi.mjs, beside this file).  The prebuilt modules unwind by Asyncify,
// which every engine runs.  An edited program comes as its bytes in the
// start message (`wasm`), built for `mode`, 'jspi' or 'asyncify'.
async function loadFromSite(program, base, engine, {wasm = null, mode = 'asyncify'} = {}) {
	// The folder, with or without its final slash.
	base = base.endsWith('/') ? base : `${base}/`;
	const [compiled, {instantiate}] = await Promise.all([
		wasm ? WebAssembly.compile(wasm) : compile(new URL(`${program}.wasm`, base)),
		import('./wasi.mjs'),
	]);
	return instantiate(compiled, engine, wasm ? mode : 'asyncify');
}

// A server that does not call the module application/wasm still serves.
async function compile(url) {
	const response = await fetch(url);
	if (!response.ok)
		throw new Error(`${url}: ${response.status} ${response.statusText}`);
	if (response.headers.get('content-type')?.startsWith('application/wasm'))
		return WebAssembly.compileStreaming(response);
	return WebAssembly.compile(await response.arrayBuffer());
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
	const run = createRun((message, transfer) => self.postMessage(message, transfer), loadFromSite);
	self.onmessage = (event) => run.receive(event.data);
	// A worker named P runs P interactively at once, from the folder of
	// worker.js: a 'start' message would wait until the page that sent it
	// had finished what it was doing.
	if (self.name)
		run.receive({type: 'start', program: self.name, base: new URL('./', self.location.href).href, input: null});
}
