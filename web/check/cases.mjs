// A table's cases run in the page as exercise-check runs a case through
// pipes: the input given whole and then its end, standard output and
// standard error kept apart, each bounded, and the time bounded.  Each case
// runs in a worker of its own (the engine's, engine/worker.js), a few at
// once; what each run did is an outcome for the verdicts (judge.mjs).

import { concat } from '../engine/wasi.mjs';

// exercise-check's own bounds for a case through pipes: its --timeout, and
// the margin it allows past the expected output (on standard error, the
// whole of what it allows).
export const TIMEOUT_SECONDS = 5;
export const MARGIN = 256 << 10;

export function limitsFor(test) {
	return { seconds: TIMEOUT_SECONDS, maxOutput: test.output.length + MARGIN, maxError: MARGIN };
}

// The signal a native run ends by for the fault that a trap of the engine
// names (V8's words, then SpiderMonkey's): an integer division by zero or
// out of range raises SIGFPE, abort() or a trap SIGABRT, a bad address or
// a stack too deep SIGSEGV.
export function signalOfTrap(words) {
	if (/divide by zero|divide result unrepresentable|integer overflow/i.test(words)) return 'FPE';
	if (/unreachable/i.test(words)) return 'ABRT';
	return 'SEGV';
}

function bytesOf(byteString) {
	return Uint8Array.from(byteString, (c) => c.charCodeAt(0));
}

// Runs one case.  `open(input, receive)` starts the program on `input`
// (start's input, with trace: false and stderr: true) and gives {send,
// stop}: send(message) to its worker, stop() to end it; `receive` gets
// each message of the worker, never before open() has returned.
// Resolves to {end, status, seconds, maxOutput, maxError, out, err}; a run
// that fails for a cause not the program's rejects.
export function runCase(test, open) {
	const limits = limitsFor(test);
	return new Promise((resolve, reject) => {
		const out = [];
		const err = [];
		let outBytes = 0;
		let errBytes = 0;
		let timer = null;
		let run = null;
		let over = false;
		const end = (how, status = 0) => {
			if (over) return;
			over = true;
			clearTimeout(timer);
			run.stop();
			const cut = (chunks, most) => {
				const all = concat(chunks);
				return all.length > most ? all.subarray(0, most) : all;
			};
			resolve({
				end: how,
				status,
				seconds: limits.seconds,
				maxOutput: limits.maxOutput,
				maxError: limits.maxError,
				out: cut(out, limits.maxOutput),
				err: cut(err, limits.maxError),
			});
		};
		const receive = (message) => {
			if (over) return;
			switch (message.type) {
				case 'ready':
					// The time is counted from the program's start, as the
					// checker counts it.
					timer = setTimeout(() => end('timed_out'), limits.seconds * 1000);
					break;
				case 'output':
					out.push(message.bytes);
					outBytes += message.bytes.length;
					run.send({ type: 'ack', bytes: message.bytes.length });
					if (outBytes > limits.maxOutput) end('output_over_limit');
					break;
				case 'stderr':
					err.push(message.bytes);
					errBytes += message.bytes.length;
					if (errBytes > limits.maxError) end('error_over_limit');
					break;
				case 'exit':
					end('exited', message.status);
					break;
				case 'error':
					if (message.trap) {
						end('signalled', signalOfTrap(message.message));
					} else {
						over = true;
						clearTimeout(timer);
						run.stop();
						reject(new Error(message.message));
					}
					break;
			}
		};
		run = open(bytesOf(test.input), receive);
	});
}

// Runs every case of `table` (as tables.mjs reads it), `parallel` at once;
// `done(index, outcome)` hears of each as it ends.  Resolves to the
// outcomes in the table's order; once one run has failed, no more start.
export async function runCases(table, open, { parallel = 2, done = () => {} } = {}) {
	const outcomes = new Array(table.cases.length);
	let next = 0;
	let failed = false;
	const worker = async () => {
		while (next < table.cases.length && !failed) {
			const index = next++;
			try {
				outcomes[index] = await runCase(table.cases[index], open);
			} catch (error) {
				failed = true;
				throw error;
			}
			done(index, outcomes[index]);
		}
	};
	await Promise.all(Array.from({ length: Math.min(parallel, table.cases.length) }, worker));
	return outcomes;
}
