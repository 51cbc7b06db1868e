// Runs a program's WebAssembly build through the worker's own code, in this
// process: the module comes from ENGINE_DIR, the page is played by `drive`.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';

import {instantiate} from '../../toolchain/wasi.mjs';
import {createRun} from '../worker.js';

export const engineDir = process.env.ENGINE_DIR;
if (!engineDir)
	throw new Error('ENGINE_DIR must name the folder of the built engine');

// The tracer's own test program, built beside the engine.
export const fixtureDir = process.env.FIXTURE_DIR;

// `base` is the folder of the module, as the page's URL is.  Node has no
// JSPI: the modules run by Asyncify, as the prebuilt ones do in the page.
async function load(program, base, engine) {
	const compiled = await WebAssembly.compile(readFileSync(join(base, `${program}.wasm`)));
	return instantiate(compiled, engine, 'asyncify');
}

export function metadata(program, dir = engineDir) {
	return JSON.parse(readFileSync(join(dir, `${program}.json`), 'utf8'));
}

// Starts `program` and settles with everything it sent once it has ended.
// `input`: a Uint8Array given whole (redirected), or null for lines.
// `drive(message, send, worker)` sees each message as it comes, and may
// answer through send() or at once through worker.receive(); by default
// each output message is acknowledged.
export function run(program, {input = null, drive = null, ack = true, dir = engineDir} = {}) {
	return new Promise((resolve, reject) => {
		const messages = [];
		let worker = null;
		// Like the page's messages, each comes as a task of its own once the
		// worker is idle.
		const send = (message) => setImmediate(() => worker.receive(message));
		worker = createRun((message) => {
			messages.push(message);
			if (message.type === 'output' && ack)
				send({type: 'ack', bytes: message.bytes.length});
			if (drive)
				drive(message, send, worker);
			if (message.type === 'exit')
				resolve(summary(messages));
			else if (message.type === 'error')
				reject(new Error(message.message));
		}, load);
		worker.receive({type: 'start', program, base: dir, input});
	});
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
		steps: traces.flatMap((t) => t.steps),
		dropped: traces.reduce((n, t) => n + t.dropped, 0),
		counts: last ? last.counts : {},
		total: last ? last.total : 0,
	};
}

// A `drive` that types `lines` at the terminal, one each time the program
// waits, and then Ctrl-D on an empty line.
export function typing(lines) {
	let next = 0;
	return (message, send) => {
		if (message.type !== 'waiting')
			return;
		send(next < lines.length ? {type: 'line', bytes: bytes(lines[next++])} : {type: 'eof'});
	};
}

export function bytes(text) {
	return Uint8Array.from(text, (c) => c.charCodeAt(0));
}
