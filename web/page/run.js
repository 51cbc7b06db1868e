// One run of a program in its own worker (engine/README.md has the
// messages). A Run keeps the run's state, its trace and its transcript, and
// tells what happens by events; it touches no page, so that Node's tests
// drive it with a worker of their own.
//
// Events: 'output' (detail: {text, bytes}: output for the terminal, which
// calls drawn(bytes) once it has shown it), 'change' (the state, the trace
// or the waiting read changed), 'end' (the run is over). begin() starts it
// once the listeners are there.
import { stepCount } from '../engine/layout.mjs';
import { startMessage } from '../engine/start.mjs';
import { Trace } from './trace.js';
import { Transcript } from './transcript.js';

const OVER = new Set(['exited', 'stopped', 'error']);

export class Run extends EventTarget {
	// input: a Uint8Array run as if redirected, or null for the terminal.
	// engine: the URL of the engine's folder. early: a run the page's head
	// started already (takeEarlyRun). Worker: the class that makes workers.
	// build: an edited program's {wasm, mode} (the editor's compiler), run
	// in place of the prebuilt module.
	constructor({ program, input = null, engine, early = null, build = null, Worker = globalThis.Worker }) {
		super();
		this.program = program;
		this.redirected = input !== null;
		this.trace = new Trace();
		this.transcript = new Transcript();
		this.state = 'loading';
		this.waitingSite = null;
		this.reads = 0; // how many times the program has waited for input
		this.status = null;
		this.error = null;
		this.fault = null;
		this.stoppedWaiting = false;
		// Every byte the program was given, for a link to this run.
		this.given = input ? [...input] : [];
		this.ended = input !== null;
		this.decoder = new TextDecoder('utf-8');
		this.drawing = 0; // output given to the terminal and not yet shown
		this.begun = new Promise((resolve) => (this.markBegun = resolve));
		this.early = early;
		this.startInput = input;
		this.engine = engine;
		this.build = build;
		this.worker = early?.worker ?? new Worker(new URL('worker.js', engine), { type: 'module' });
	}

	// Starts the run, once its listeners are there: an early run's messages
	// so far come at once.
	begin() {
		this.worker.onmessage = (e) => this.receive(e.data);
		this.worker.onerror = (e) => {
			e.preventDefault?.();
			this.fail(e.message || 'the engine could not start');
		};
		if (this.early) for (const message of this.early.messages) this.receive(message);
		else
			this.worker.postMessage(
				startMessage({ program: this.program, base: new URL('./', this.engine), input: this.startInput, build: this.build }),
			);
		this.early = null;
		return this;
	}

	get over() {
		return OVER.has(this.state);
	}

	get input() {
		return Uint8Array.from(this.given);
	}

	// A line from the terminal, or what was typed before a Ctrl-D.
	send(bytes) {
		if (this.over || this.ended) return;
		this.given.push(...bytes);
		this.post({ type: 'line', bytes });
	}

	// Ctrl-D on an empty line.
	end() {
		if (this.over || this.ended) return;
		this.ended = true;
		this.post({ type: 'eof' });
	}

	post(message) {
		this.worker.postMessage(message);
		if (this.state === 'waiting') this.resume();
	}

	resume() {
		this.state = 'running';
		this.waitingSite = null;
	}

	// The terminal has shown `count` more bytes of output.
	drawn(count) {
		this.drawing--;
		this.markBegun();
		if (!this.over) this.worker.postMessage({ type: 'ack', bytes: count });
	}

	receive(message) {
		if (this.over) return;
		switch (message.type) {
			case 'ready':
				if (this.state === 'loading') this.state = 'running';
				break;
			case 'output': {
				const { bytes } = message;
				this.transcript.output(bytes);
				// A terminal shows the bytes as UTF-8, an invalid one as U+FFFD;
				// its driver turns each newline into CR LF.
				const text = this.decoder.decode(bytes, { stream: true }).replaceAll('\n', '\r\n');
				this.drawing++;
				this.dispatchEvent(new CustomEvent('output', { detail: { text, bytes } }));
				break;
			}
			case 'trace':
				// A program that waits takes no step: steps after 'waiting' mean
				// that a line typed ahead had already reached it.
				if (this.state === 'waiting' && message.batch && stepCount(message.batch) > 0) this.resume();
				this.trace.add(message);
				break;
			case 'waiting':
				this.state = 'waiting';
				this.waitingSite = message.site;
				this.reads++;
				if (this.drawing === 0) this.markBegun();
				break;
			case 'exit':
				this.finish('exited', message.status);
				return;
			case 'error':
				// A fault of the program's own (engine/worker.js, faultOf), or null.
				this.fault = message.fault ?? null;
				this.fail(message.message);
				return;
		}
		this.changed();
	}

	changed() {
		this.dispatchEvent(new Event('change'));
	}

	finish(state, status) {
		if (this.over) return;
		const rest = this.decoder.decode();
		if (rest) this.dispatchEvent(new CustomEvent('output', { detail: { text: rest, bytes: new Uint8Array() } }));
		this.state = state;
		this.status = status;
		this.waitingSite = null;
		this.worker.terminate();
		this.markBegun();
		this.changed();
		this.dispatchEvent(new Event('end'));
	}

	fail(message) {
		this.error = message;
		this.finish('error', null);
	}

	// Ctrl-C: the worker goes at once, with whatever the program still held.
	stop() {
		this.stoppedWaiting = this.state === 'waiting';
		this.finish('stopped', null);
	}
}

// The run that the page's head started for the program of the fragment
// (early-start.js), if it is this one and interactive; any other is ended.
export function takeEarlyRun(program, input) {
	const early = globalThis.earlyRun;
	globalThis.earlyRun = null;
	if (!early) return null;
	if (early.program === program && input === null) return early;
	early.worker.terminate();
	return null;
}

// The metadata the head began to fetch with its run, or null.
export function earlyMeta(program) {
	const early = globalThis.earlyRun;
	return early?.program === program ? early.meta : null;
}
