// A table's cases run in the page as exercise-check runs a case through
// pipes: the input given whole and then its end, standard output and
// standard error kept apart, each bounded, and the time bounded, by the
// bounds the checker's own code gives for the case (judge.mjs, caseList).
// Each case runs in a worker of its own (the engine's, engine/worker.js), a
// few at once; what each run did is an outcome for the verdicts
// (judge.mjs, verdicts).

import { concat } from '../engine/wasi.mjs';

// Runs one case, {input, limits: {seconds, maxOutput, maxError}}.
// `open(input, receive)` starts the program on `input` (a run for Check:
// engine/start.mjs) and gives {send, stop}: send(message) to its worker,
// stop() to end it; `receive` gets each message of the worker, never
// before open() has returned.  Resolves to {end, status, out, err}, where
// a trap's status is its fault (engine/worker.js, faultOf); a run that
// fails for a cause not the program's rejects.
export function runCase({ input, limits }, open) {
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
			resolve({ end: how, status, out: cut(out, limits.maxOutput), err: cut(err, limits.maxError) });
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
						end('trapped', message.fault);
					} else {
						over = true;
						clearTimeout(timer);
						run.stop();
						reject(new Error(message.message));
					}
					break;
			}
		};
		run = open(input, receive);
	});
}

// Runs every case of `cases` (judge.mjs, caseList), `parallel` at once;
// `done(index, outcome)` hears of each as it ends.  Resolves to the
// outcomes in the table's order; once one run has failed, no more start.
export async function runCases(cases, open, { parallel = 2, done = () => {} } = {}) {
	const outcomes = new Array(cases.length);
	let next = 0;
	let failed = false;
	const worker = async () => {
		while (next < cases.length && !failed) {
			const index = next++;
			try {
				outcomes[index] = await runCase(cases[index], open);
			} catch (error) {
				failed = true;
				throw error;
			}
			done(index, outcomes[index]);
		}
	};
	await Promise.all(Array.from({ length: Math.min(parallel, cases.length) }, worker));
	return outcomes;
}
