// Programs as a first course writes them (programs/), compiled as the page
// compiles an edit, then typed at as a learner types, line by line, with
// Ctrl-D where the input ends.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { Worker } from 'node:worker_threads';

import { stepsOf } from '../../engine/layout.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';

const here = new URL('programs/', import.meta.url).pathname;

// Each file compiled once, by a few workers at once (compile-worker.mjs),
// in the order the tests need them: file → a promise of its build.
export function compileAll(files) {
	const settle = new Map();
	const builds = new Map(files.map((file) => [file, new Promise((resolve, reject) => settle.set(file, { resolve, reject }))]));
	// A test that fails before it awaits a later file's build must not
	// leave that build's failure unhandled.
	for (const build of builds.values()) build.catch(() => {});
	const queue = [...files];
	const workers = Math.min(queue.length, 4, availableParallelism());
	for (let i = 0; i < workers; i++) {
		const worker = new Worker(new URL('compile-worker.mjs', import.meta.url), {
			workerData: { runtimeDir: process.env.RUNTIME_DIR, programsDir: here },
		});
		worker.on('message', ({ file, built, error }) => {
			if (file !== undefined) {
				if (error === undefined) settle.get(file).resolve(built);
				else settle.get(file).reject(new Error(error));
			}
			if (queue.length > 0) worker.postMessage(queue.shift());
			else worker.terminate();
		});
		worker.on('error', (error) => {
			for (const { reject } of settle.values()) reject(error);
		});
	}
	return builds;
}

// The build of `file` among `builds` (compileAll), which must have
// compiled, with its source.
export async function compiledFile(builds, file) {
	const built = await builds.get(file);
	assert.ok(built.ok, built.diagnostics.map((d) => d.text).join('\n'));
	return { ...built, source: readFileSync(join(here, file)).toString('latin1') };
}

// Runs the module, typing `typed` one line at each wait and then Ctrl-D.
// Resolves to {output, bytes, status, error, waits: [{line, screen}],
// counts, steps, traces, faultLine}: `traces` the trace messages as they
// came, faultLine the line a fault names, or that of its step.
export function run(built, typed) {
	return new Promise((resolve) => {
		const out = [];
		const waits = [];
		let counts = {};
		const steps = [];
		const traces = [];
		let next = 0;
		const send = (message) => setImmediate(() => worker.receive(message));
		const output = () => Buffer.concat(out).toString('latin1');
		const worker = createRun(
			(message) => {
				if (message.type === 'output') {
					out.push(Buffer.from(message.bytes));
					send({ type: 'ack', bytes: message.bytes.length });
				} else if (message.type === 'trace') {
					traces.push(message);
					counts = message.counts;
					// Steps sent anew from `from` take the place of those held.
					if (message.from !== undefined) steps.length = 0;
					// The step a read waited in, again, now that it has ended.
					if (message.again) steps.pop();
					if (message.batch) for (const step of stepsOf(message.batch)) steps.push(step);
				} else if (message.type === 'waiting') {
					waits.push({ line: built.meta.sites[message.site]?.line ?? null, screen: output() });
					send(next < typed.length ? { type: 'line', bytes: new TextEncoder().encode(`${typed[next++]}\n`) } : { type: 'eof' });
				} else if (message.type === 'exit' || message.type === 'error') {
					const ended =
						message.type === 'exit'
							? { status: message.status }
							: {
									error: { fault: message.fault, message: message.message },
									faultLine: message.line ?? built.meta.sites[message.site]?.line ?? null,
								};
					resolve({ output: output(), bytes: new Uint8Array(Buffer.concat(out)), waits, counts, steps, traces, ...ended });
				}
			},
			async (program, base, engine) => instantiate(await WebAssembly.compile(built.wasm), engine, 'asyncify'),
		);
		worker.receive(startMessage({ program: 'course', base: '', input: null }));
	});
}
