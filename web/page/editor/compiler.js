// The page's side of the compile worker (compiler/compile-worker.js, on the
// site toolchain/compile-worker.js): one worker for the page, started at
// the first Edit, that loads the toolchain once and builds each edit it is
// given.  A worker that dies (the browser ran short of memory, or ended it)
// is said in words, never left silent.
//
// new Compiler(base) — base: the URL of the site's toolchain/ folder.
// Events: 'progress' (detail: {stage, done, total, transfer}), 'ready'
// (detail: {mode}), 'stage' (detail: the compile's stage), 'failed'
// (detail: {message}: the toolchain, not the program, failed).
// cancel() ends a compile that takes too long: its worker goes, with
// whatever memory it held, and a fresh one starts.

export class Compiler extends EventTarget {
	constructor(base) {
		super();
		this.base = base;
		this.worker = null;
		this.next = 1;
		this.pending = new Map();
		this.ready = null;
		this.mode = null;
		this.broken = null;
	}

	start() {
		if (this.worker) return this.ready;
		this.worker = new Worker(new URL('compile-worker.js', this.base), { type: 'module' });
		this.ready = new Promise((resolve, reject) => {
			this.markReady = resolve;
			this.markFailed = reject;
		});
		this.ready.catch(() => {});
		this.worker.onmessage = ({ data }) => this.receive(data);
		this.worker.onerror = (event) => {
			event.preventDefault?.();
			this.fail(event.message || 'the compiler could not start');
		};
		this.worker.onmessageerror = () => this.fail('the compiler sent what the page cannot read');
		this.worker.postMessage({ type: 'prepare' });
		return this.ready;
	}

	receive(message) {
		switch (message.type) {
			case 'progress':
				this.dispatchEvent(new CustomEvent('progress', { detail: message }));
				break;
			case 'ready':
				this.mode = message.mode;
				this.markReady(message.mode);
				this.dispatchEvent(new CustomEvent('ready', { detail: message }));
				break;
			case 'stage':
				// The warming compile goes unsaid: the learner did not ask for it.
				if (message.id === this.warmId) break;
				// Where a compile's time goes, for the benchmark (bench/measure.mjs).
				performance.mark(`compile-${message.stage}`);
				this.dispatchEvent(new CustomEvent('stage', { detail: message.stage }));
				break;
			case 'compiled': {
				if (message.id !== this.warmId) performance.mark('compile-done');
				const job = this.pending.get(message.id);
				this.pending.delete(message.id);
				job?.resolve(message);
				break;
			}
			case 'error':
				if (message.id === null) this.fail(message.message);
				else {
					const job = this.pending.get(message.id);
					this.pending.delete(message.id);
					job?.reject(new Error(message.message));
				}
				break;
		}
	}

	// The toolchain is gone: every compile waiting fails with the reason,
	// and so does every later one.
	fail(reason) {
		if (this.broken) return;
		this.broken = reason;
		this.worker?.terminate();
		const error = new Error(reason);
		this.markFailed?.(error);
		for (const job of this.pending.values()) job.reject(error);
		this.pending.clear();
		this.dispatchEvent(new CustomEvent('failed', { detail: { message: reason } }));
	}

	// Every compile waiting fails as cancelled (error.cancelled), and a
	// new worker loads the toolchain again (from the browser's cache).
	cancel() {
		if (!this.worker || this.broken) return;
		this.worker.onmessage = this.worker.onerror = this.worker.onmessageerror = null;
		this.worker.terminate();
		this.worker = null;
		const error = Object.assign(new Error('the compile was cancelled'), { cancelled: true });
		for (const job of this.pending.values()) job.reject(error);
		this.pending.clear();
		this.start();
	}

	// A compile whose result nobody waits for, as soon as the compiler is
	// loaded: the engine compiles the compiler's own code as it first runs
	// it, so the learner's first Run, after this, is as quick as any later.
	warm(job) {
		if (this.warmed || this.broken) return;
		this.warmed = true;
		this.warmId = this.next;
		this.compile(job).catch(() => {});
	}

	// Resolves to the worker's 'compiled' message: {ok, wasm, mode, meta,
	// diagnostics, untraced, notes, ms}.
	compile({ program, shownPath, source }) {
		if (this.broken) return Promise.reject(new Error(this.broken));
		this.start();
		const id = this.next++;
		return new Promise((resolve, reject) => {
			this.pending.set(id, { resolve, reject });
			this.worker.postMessage({ type: 'compile', id, program, shownPath, source: new TextEncoder().encode(source) });
		});
	}
}
