// The page's Check says what exercise-check says: the same wrong programs,
// built natively and checked by exercise-check --verbose, and built by the
// page's compiler and checked as the page checks them, give the same
// report, byte for byte.  One edit for each kind of verdict the page can
// reach: wrong output, a crash, a text on standard error, endless output.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { asyncify } from '../../compiler/asyncify.mjs';
import { readRuntime } from '../../site-build/modules.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram } from '../../compiler/compile.mjs';
import { pageReport } from './node-runs.mjs';

const root = join(new URL('.', import.meta.url).pathname, '..', '..', '..');
const { CHECKER: checker, CXX: cxx } = process.env;
if (!checker || !cxx) throw new Error('CHECKER must name exercise-check, and CXX a C++ compiler');
const runtime = readRuntime(process.env.RUNTIME_DIR);
const toolchain = await loadToolchain();
const work = mkdtempSync(join(tmpdir(), 'check-words-'));
// Run as root, the checker runs each case as nobody, who must reach the
// program.
chmodSync(work, 0o755);
after(() => rmSync(work, { recursive: true, force: true }));

const source = (program) => readFileSync(join(root, 'programs', program, 'main.cpp'), 'utf8');
const table = (program) => join(root, 'programs', program, 'dialogues.json');

function edit(text, from, to) {
	assert.ok(text.includes(from), `the program holds ${from}`);
	return text.replace(from, to);
}

// exercise-check's report of the edit, built as the native programs are.
function nativeReport(program, text) {
	const main = join(work, `${program}.cpp`);
	const binary = join(work, program);
	writeFileSync(main, text);
	execFileSync(cxx, [
		'-std=c++20',
		'-O2',
		`-I${join(root, 'console')}`,
		`-DCONSOLE_PROGRAM_NAME="${program}"`,
		main,
		join(root, 'console', 'console.cpp'),
		join(root, 'console', 'standard.cpp'),
		'-o',
		binary,
	]);
	const checked = spawnSync(checker, [program, '--verbose', '--table', table(program), '--', binary], { encoding: 'utf8' });
	assert.equal(checked.status, 1, `exercise-check fails the edit: ${checked.stderr}`);
	return checked.stdout;
}

async function compiled(program, text) {
	const built = await compileProgram({
		toolchain,
		runtime,
		source: new TextEncoder().encode(text),
		program,
		shownPath: `programs/${program}/main.cpp`,
		asyncify,
	});
	assert.ok(built.ok, built.diagnostics.map((d) => d.text).join('\n'));
	return built.wasm;
}

const EDITS = [
	// A bound moved: the cases between the bounds fail with their first
	// difference.
	['wrong output', 'gradecheck', (t) => edit(t, 'grade >= 60', 'grade >= 50')],
	// An integer divided by zero: SIGFPE natively, a trap in the page.
	['a division by zero', 'gradecheck', (t) => edit(t, 'write_integer(grade);', 'write_integer(grade / (attempt - 1));')],
	// A text on standard error: the hint that finds it there.
	[
		'standard error',
		'gradecheck',
		(t) =>
			edit(edit(t, 'write_text("Pass ");', 'std::fputs("Pass ", stderr);'), '#include <console>', '#include <console>\n#include <cstdio>'),
	],
	// A loop that never ends, writing: over the output allowed.
	['endless output', 'countup', (t) => edit(t, 'while (counter < limit)', 'while (true)')],
];

for (const [what, program, change] of EDITS) {
	test(`${what}: the page's report is exercise-check's`, async () => {
		const text = change(source(program));
		const page = await pageReport(await compiled(program, text), table(program));
		const native = nativeReport(program, text);
		assert.match(native, /FAIL {2}/);
		assert.equal(page, native);
	});
}
