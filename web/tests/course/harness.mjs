// Programs as a first course writes them (programs/), compiled as the page
// compiles an edit, then typed at as a learner types, line by line, with
// Ctrl-D where the input ends.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { asyncify } from '../../compiler/asyncify.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram } from '../../compiler/compile.mjs';
import { stepsOf } from '../../engine/layout.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';
import { readRuntime } from '../../site-build/modules.mjs';

const here = new URL('programs/', import.meta.url).pathname;
const runtime = readRuntime(process.env.RUNTIME_DIR);
const toolchain = await loadToolchain();

export async function compile(file) {
	const source = readFileSync(join(here, file));
	const built = await compileProgram({ toolchain, runtime, source, program: file, shownPath: file, asyncify });
	assert.ok(built.ok, built.diagnostics.map((d) => d.text).join('\n'));
	return { ...built, source: source.toString('latin1') };
}

// Runs the module, typing `typed` one line at each wait and then Ctrl-D.
// Resolves to {output, bytes, status, error, waits: [{line, screen}],
// counts, steps, traces}: `traces` the trace messages as they came.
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
					if (message.batch) for (const step of stepsOf(message.batch)) steps.push(step);
				} else if (message.type === 'waiting') {
					waits.push({ line: built.meta.sites[message.site]?.line ?? null, screen: output() });
					send(next < typed.length ? { type: 'line', bytes: new TextEncoder().encode(`${typed[next++]}\n`) } : { type: 'eof' });
				} else if (message.type === 'exit' || message.type === 'error') {
					const ended =
						message.type === 'exit' ? { status: message.status } : { error: { fault: message.fault, message: message.message } };
					resolve({ output: output(), bytes: new Uint8Array(Buffer.concat(out)), waits, counts, steps, traces, ...ended });
				}
			},
			async (program, base, engine) => instantiate(await WebAssembly.compile(built.wasm), engine, 'asyncify'),
		);
		worker.receive(startMessage({ program: 'course', base: '', input: null }));
	});
}
