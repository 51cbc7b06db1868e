// The page's way of checking, under Node: each case run by the engine's own
// worker code (createRun) in this process, the module given by its bytes
// and run by Asyncify, as the page runs a prebuilt one.
import { readFileSync } from 'node:fs';

import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { runCases } from '../../check/cases.mjs';
import { caseList, reportText, verdicts } from '../../check/judge.mjs';

export const checkModule = await WebAssembly.compile(readFileSync(process.env.CHECK_WASM));

// An `open` for runCases: the worker's messages come as tasks of their
// own, as a worker's do.  A run that is stopped is left where it waits.
export function opener(wasm) {
	const compiled = WebAssembly.compile(wasm);
	return (input, receive) => {
		let stopped = false;
		const run = createRun(
			(message) => setImmediate(() => stopped || receive(message)),
			async (program, base, engine) => instantiate(await compiled, engine, 'asyncify'),
		);
		run.receive(startMessage({ program: 'edit', base: '', input, check: true }));
		return {
			send: (message) => setImmediate(() => stopped || run.receive(message)),
			stop() {
				stopped = true;
			},
		};
	};
}

// The page's Check of `wasm` against the table in `file`: the verdicts
// (judge.mjs) and the whole report they make.
export async function pageCheck(wasm, file) {
	const table = readFileSync(file);
	const outcomes = await runCases(await caseList(checkModule, table), opener(wasm));
	const judged = await verdicts(checkModule, table, outcomes);
	return { ...judged, report: reportText(judged) };
}

export async function pageReport(wasm, file) {
	return (await pageCheck(wasm, file)).report;
}
