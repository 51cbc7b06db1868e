// The compiler's memory on one compile, as the page's compile worker runs
// it: each source given (default: the course's iostream programs) is
// compiled in a Node process of its own, and the process's peak resident
// memory is printed beside the goal, with the peak once the toolchain is
// loaded and before the compile:
//	node web/bench/compiler-memory.mjs [FILE.cpp ...]
// RUNTIME_DIR: the runtime's build folder (default build-web/runtime).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// A few hundred MB, where the tab grew to 5.6–12 GB before the library's
// prelude.
const GOAL_MB = 600;

if (process.argv[2] === '--one') {
	const [{ loadToolchain }, { compileProgram }, { readRuntime }, { asyncify }] = await Promise.all([
		import('../compiler/clang.mjs'),
		import('../compiler/compile.mjs'),
		import('../site-build/modules.mjs'),
		import('../compiler/asyncify.mjs'),
	]);
	const runtime = readRuntime(resolve(process.env.RUNTIME_DIR ?? join(here, '..', '..', 'build-web', 'runtime')));
	const toolchain = await loadToolchain();
	const loaded = process.resourceUsage().maxRSS;
	const source = readFileSync(process.argv[3]);
	const started = performance.now();
	const built = await compileProgram({ toolchain, runtime, source, program: 'measured', shownPath: 'main.cpp', asyncify });
	const ms = performance.now() - started;
	console.log(JSON.stringify({ ok: built.ok, loaded: loaded / 1024, peak: process.resourceUsage().maxRSS / 1024, ms }));
} else {
	const files = process.argv.slice(2);
	if (!files.length)
		for (const f of ['greeting.cpp', 'total.cpp', 'factorial.cpp']) files.push(join(here, '..', 'tests', 'course', 'programs', f));
	let worst = 0;
	for (const file of files) {
		const out = execFileSync(process.execPath, [fileURLToPath(import.meta.url), '--one', file], { encoding: 'utf8' });
		const { ok, loaded, peak, ms } = JSON.parse(out.trim().split('\n').at(-1));
		worst = Math.max(worst, peak);
		console.log(
			`${file.split('/').at(-1)}: ${ok ? 'compiled' : 'did not compile'} in ${(ms / 1000).toFixed(1)} s; peak ${peak.toFixed(0)} MB (${loaded.toFixed(0)} MB with the toolchain loaded, before the compile)`,
		);
	}
	console.log(`the compiler's peak memory: ${worst.toFixed(0)} MB (goal: at most ${GOAL_MB} MB) ${worst <= GOAL_MB ? 'ok' : 'OVER'}`);
	process.exitCode = worst <= GOAL_MB ? 0 : 1;
}
