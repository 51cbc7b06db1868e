// The page's Check: the program's whole table run against a build of the
// edit, each case in a worker of the engine's (cases.mjs), and the
// checker's own verdicts on the runs (judge.mjs).
//
// new Checker({toolchain, engine, programs}) — toolchain: the URL of the
// site's toolchain/ folder (check.wasm, tables/P.json); engine: that of
// engine/ (worker.js); programs: the names of every program with a table.
import { startMessage } from '../engine/start.mjs';
import { runCases } from './cases.mjs';
import { caseList, verdicts } from './judge.mjs';

async function fetched(url) {
	const response = await fetch(url);
	if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
	return new Uint8Array(await response.arrayBuffer());
}

export class Checker {
	constructor({ toolchain, engine, programs }) {
		this.toolchain = toolchain;
		this.engine = engine;
		this.programs = programs;
		this.ready = null;
	}

	// The verdicts' module and every program's table, fetched once: when
	// the editor first opens, so that Check works offline from then on for
	// every program, whichever editor was opened.
	prepare() {
		this.ready ??= Promise.all([
			fetched(new URL('check.wasm', this.toolchain)).then((bytes) => WebAssembly.compile(bytes)),
			Promise.all(this.programs.map((name) => fetched(new URL(`tables/${name}.json`, this.toolchain)))),
		]).then(([module, tables]) => ({ module, tables: new Map(this.programs.map((name, i) => [name, tables[i]])) }));
		this.ready.catch(() => (this.ready = null));
		return this.ready;
	}

	// Runs the table of `program` against `build` ({wasm, mode}, the
	// compiler's); `progress(done, total)` hears of each case run.
	// Resolves to {closing, passed, failed, cases}: the report's closing
	// line, the counts, and each case as judge.mjs's verdicts give it, with
	// its input as bytes.
	async check({ program, build, progress = () => {} }) {
		const { module, tables } = await this.prepare();
		const table = tables.get(program);
		const cases = await caseList(module, table);
		// A worker whose case ended by itself takes the next case: a worker
		// takes longer to start than most cases take to run.
		const idle = [];
		const engine = this.engine;
		const open = (input, receive) => {
			const worker = idle.pop() ?? new Worker(new URL('worker.js', engine), { type: 'module' });
			let ended = false;
			worker.onmessage = (e) => {
				ended ||= e.data.type === 'exit' || (e.data.type === 'error' && e.data.trap);
				receive(e.data);
			};
			worker.onerror = (e) => {
				e.preventDefault?.();
				ended = false;
				receive({ type: 'error', message: e.message || 'the engine could not start', trap: false });
			};
			worker.postMessage(startMessage({ program, base: new URL('./', engine), input, build, check: true }));
			return { send: (message) => worker.postMessage(message), stop: () => (ended ? idle.push(worker) : worker.terminate()) };
		};
		let done = 0;
		progress(0, cases.length);
		const parallel = Math.max(1, Math.min(4, globalThis.navigator?.hardwareConcurrency ?? 2));
		const outcomes = await runCases(cases, open, { parallel, done: () => progress(++done, cases.length) }).finally(() => {
			for (const worker of idle) worker.terminate();
		});
		// Where Check's time goes, for the benchmark (bench/measure.mjs).
		performance.mark('check-cases');
		const judged = await verdicts(module, table, outcomes);
		performance.mark('check-verdicts');
		const passed = judged.cases.filter((c) => c.verdict === 'passed').length;
		return {
			closing: judged.closing,
			passed,
			failed: judged.cases.length - passed,
			cases: judged.cases.map((c, i) => ({ ...c, input: cases[i].input })),
		};
	}
}
