// Runs a program's WebAssembly build through the worker's own code, in this
// process: the module comes from PROGRAMS_DIR, the page is played by `drive`.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { stepsOf } from '../../engine/layout.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';
import { lineCounts as countLines } from '../../page/trace.js';

export const programsDir = process.env.PROGRAMS_DIR;
if (!programsDir) throw new Error('PROGRAMS_DIR must name the folder of the programs built for the page');

// The tracer's own test program, built for the tests.
export const fixtureDir = process.env.FIXTURE_DIR;

// `base` is the folder of the module (a path or a file: URL), as the page's
// URL is.  Node has no JSPI: the modules run by Asyncify, as the prebuilt
// ones do in the page.
export async function load(program, base, engine) {
	if (String(base).startsWith('file:')) base = fileURLToPath(base);
	const compiled = await WebAssembly.compile(readFileSync(join(base, `${program}.wasm`)));
	return instantiate(compiled, engine, 'asyncify');
}

export function metadata(program, dir = programsDir) {
	return JSON.parse(readFileSync(join(dir, `${program}.json`), 'utf8'));
}

// The number of the line of `source` that holds `text`; "text#2" is its
// second such line, "text#last" its last.  Tests find lines so, never by their numbers, so that a
// program may change around what they look at.
export function lineOf(source, key) {
	const [, text, nth = '1'] = /^(.*?)(?:#(\d+|last))?$/s.exec(key);
	const found = [];
	source.split('\n').forEach((line, i) => line.includes(text) && found.push(i + 1));
	const line = nth === 'last' ? found.at(-1) : found[Number(nth) - 1];
	if (line === undefined) throw new Error(`no line ${nth} with ${JSON.stringify(text)}`);
	return line;
}

// How often each line ran, as the page counts it (page/trace.js), by line.
export function lineCounts(meta, counts) {
	return Object.fromEntries(countLines(meta.sites, Object.entries(counts)));
}

// Starts `program` and settles with everything it sent once it has ended.
// `input`: a Uint8Array given whole (redirected), or null for lines.
// `drive(message, send, worker)` sees each message as it comes, and may
// answer through send() or at once through worker.receive(); by default
// each output message is acknowledged.
export function run(program, { input = null, drive = null, ack = true, dir = programsDir } = {}) {
	return new Promise((resolve, reject) => {
		const messages = [];
		let worker = null;
		// Like the page's messages, each comes as a task of its own once the
		// worker is idle.
		const send = (message) => setImmediate(() => worker.receive(message));
		worker = createRun((message) => {
			messages.push(message);
			if (message.type === 'output' && ack) send({ type: 'ack', bytes: message.bytes.length });
			if (drive) drive(message, send, worker);
			if (message.type === 'exit') resolve(summary(messages));
			else if (message.type === 'error') reject(new Error(message.message));
		}, load);
		worker.receive(startMessage({ program, base: dir, input }));
	});
}

// The steps the page holds after these trace messages, and how many before
// them it was never sent: a message with `from` sends them from there anew.
function heldSteps(traces) {
	let steps = [];
	let dropped = 0;
	for (const t of traces) {
		if (!t.batch) continue;
		if (t.from !== undefined) {
			steps = stepsOf(t.batch);
			dropped = t.from;
		} else {
			if (t.again) steps.pop();
			for (const step of stepsOf(t.batch)) steps.push(step);
			dropped += t.dropped;
		}
	}
	return { steps, dropped };
}

function summary(messages) {
	const chunks = messages.filter((m) => m.type === 'output').map((m) => m.bytes);
	const output = Buffer.concat(chunks);
	const traces = messages.filter((m) => m.type === 'trace');
	const last = traces[traces.length - 1];
	return {
		messages,
		output,
		status: messages[messages.length - 1].status,
		...heldSteps(traces),
		counts: last ? last.counts : {},
		total: last ? last.total : 0,
	};
}

// A `drive` that types `lines` at the terminal, one each time the program
// waits, and then Ctrl-D on an empty line.
export function typing(lines) {
	let next = 0;
	return (message, send) => {
		if (message.type !== 'waiting') return;
		send(next < lines.length ? { type: 'line', bytes: bytes(lines[next++]) } : { type: 'eof' });
	};
}

export function bytes(text) {
	return Uint8Array.from(text, (c) => c.charCodeAt(0));
}
