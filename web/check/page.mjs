// The page's Check: the program's whole table run against a build of the
// edit, each case in a worker of the engine's (cases.mjs), and the
// checker's own verdicts on the runs (judge.mjs).
//
// new Checker({toolchain, engine}) — toolchain: the URL of the site's
// toolchain/ folder (check.wasm, tables/P.json); engine: that of engine/
// (worker.js).
import { readTable } from '../tables.mjs';
import { runCases } from './cases.mjs';
import { judge, reportParts } from './judge.mjs';

async function fetched(url) {
	const response = await fetch(url);
	if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
	return response;
}

export class Checker {
	constructor({ toolchain, engine }) {
		this.toolchain = toolchain;
		this.engine = engine;
		this.module = null;
		this.tables = new Map();
	}

	// The verdicts' module and the table of `program`, fetched once: when
	// the editor opens, so that Check works offline from then on.
	prepare(program) {
		this.module ??= fetched(new URL('check.wasm', this.toolchain))
			.then((r) => r.arrayBuffer())
			.then((b) => WebAssembly.compile(b));
		this.module.catch(() => {
			this.module = null;
		});
		if (!this.tables.has(program)) {
			const table = fetched(new URL(`tables/${program}.json`, this.toolchain)).then(async (r) => {
				const bytes = new Uint8Array(await r.arrayBuffer());
				return { bytes, table: readTable(bytes, `${program}.json`) };
			});
			table.catch(() => this.tables.delete(program));
			this.tables.set(program, table);
		}
		return Promise.all([this.module, this.tables.get(program)]);
	}

	// Runs the table of `program` against `build` ({wasm, mode}, the
	// compiler's); `progress(done, total)` hears of each case run.
	// Resolves to {report, cases, closing, passed, failed}: the report
	// exercise-check writes, its parts (judge.mjs, reportParts: each case
	// with its name and its input as bytes too), and the counts.
	async check({ program, build, progress = () => {} }) {
		const [module, { bytes, table }] = await this.prepare(program);
		const engine = this.engine;
		const open = (input, receive) => {
			const worker = new Worker(new URL('worker.js', engine), { type: 'module' });
			worker.onmessage = (e) => receive(e.data);
			worker.onerror = (e) => {
				e.preventDefault?.();
				receive({ type: 'error', message: e.message || 'the engine could not start', trap: false });
			};
			worker.postMessage({
				type: 'start',
				program,
				base: new URL('./', engine).href,
				input,
				wasm: build.wasm.slice(),
				mode: build.mode,
				trace: false,
				stderr: true,
			});
			return { send: (message) => worker.postMessage(message), stop: () => worker.terminate() };
		};
		let done = 0;
		progress(0, table.cases.length);
		const parallel = Math.max(1, Math.min(4, globalThis.navigator?.hardwareConcurrency ?? 2));
		const outcomes = await runCases(table, open, { parallel, done: () => progress(++done, table.cases.length) });
		const report = await judge(module, bytes, outcomes);
		const { cases, closing } = reportParts(report);
		const passed = cases.filter((c) => c.passed).length;
		return {
			report,
			closing,
			passed,
			failed: cases.length - passed,
			cases: cases.map((c, i) => ({
				...c,
				name: table.cases[i].name,
				input: Uint8Array.from(table.cases[i].input, (ch) => ch.charCodeAt(0)),
			})),
		};
	}
}
