// An edited program through the page's compile (compile.mjs), under Node:
// what the learner is told for each kind of edit, and that what compiles
// runs at the worker as the prebuilt programs do.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { asyncify } from '../../compiler/asyncify.mjs';
import { readRuntime } from '../../site-build/modules.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram, diagnostics } from '../../compiler/compile.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';

const root = join(new URL('.', import.meta.url).pathname, '..', '..', '..');
const runtime = readRuntime(process.env.RUNTIME_DIR);
const toolchain = await loadToolchain();
const gradecheck = readFileSync(join(root, 'programs', 'gradecheck', 'main.cpp'), 'utf8');

function lineOf(text, needle) {
	return text.slice(0, text.indexOf(needle)).split('\n').length;
}

function compile(source) {
	return compileProgram({
		toolchain,
		runtime,
		source: new TextEncoder().encode(source),
		program: 'gradecheck',
		shownPath: 'programs/gradecheck/main.cpp',
		asyncify,
	});
}

// Runs a built module with `input` redirected; resolves to {output, status, counts}.
function run(wasm, input) {
	return new Promise((resolve, reject) => {
		const out = [];
		let counts = {};
		const worker = createRun(
			(message) => {
				if (message.type === 'output') {
					out.push(Buffer.from(message.bytes));
					setImmediate(() => worker.receive({ type: 'ack', bytes: message.bytes.length }));
				} else if (message.type === 'trace') {
					counts = message.counts;
				} else if (message.type === 'exit') {
					resolve({ output: Buffer.concat(out).toString('latin1'), status: message.status, counts });
				} else if (message.type === 'error') {
					reject(new Error(message.message));
				}
			},
			async (program, base, engine) => instantiate(await WebAssembly.compile(wasm), engine, 'asyncify'),
		);
		worker.receive(startMessage({ program: 'gradecheck', base: '', input: new TextEncoder().encode(input) }));
	});
}

test('an edited bound runs, traced, with its own counts', async () => {
	const edited = gradecheck.replace('grade >= 60', 'grade >= 50');
	const built = await compile(edited);
	assert.ok(built.ok);
	assert.deepEqual(built.diagnostics, []);
	const { output, status, counts } = await run(built.wasm, '55 1');
	assert.match(output, /good student/);
	assert.equal(status, 0);
	// Counts are by site; the line's is the sum of its sites'.
	const line = lineOf(edited, 'write_text(" good student');
	const ran = built.meta.sites.reduce((n, site, i) => n + (site.line === line ? (counts[i] ?? 0) : 0), 0);
	assert.equal(ran, 1);
});

// Each a small edit of gradecheck and what the compile must say of it.
const told = [
	// A missing semicolon: clang's words, at the line and column it names,
	// and no module.
	{
		name: 'syntax error',
		edit: (s) => s.replace('read_integer(grade);', 'read_integer(grade)'),
		ok: false,
		severity: 'error',
		at: 'read_integer(grade)',
		message: /expected ';'/,
	},
	// An unknown name.
	{
		name: 'undeclared name',
		edit: (s) => s.replace('write_integer(attempt);', 'write_integer(attempts);'),
		ok: false,
		severity: 'error',
		at: 'write_integer(attempts)',
		message: /undeclared identifier 'attempts'/,
	},
	// A warning is shown and the program still builds.
	{
		name: 'warning',
		edit: (s) => s.replace('std::int32_t attempt = 0;', 'std::int32_t attempt = 0;\n\tstd::int32_t unused = 0;'),
		ok: true,
		severity: 'warning',
		at: 'unused = 0',
		message: /unused variable 'unused'/,
	},
];

for (const c of told) {
	test(`${c.name}: said at its line`, async () => {
		const source = c.edit(gradecheck);
		const built = await compile(source);
		assert.equal(built.ok, c.ok);
		assert.equal(built.wasm !== null, c.ok);
		const [first] = built.diagnostics;
		assert.equal(first.severity, c.severity);
		assert.equal(first.line, lineOf(source, c.at));
		assert.match(first.message, c.message);
		assert.match(first.text, /\^/, 'the caret under the place');
	});
}

test('a form the tracer cannot follow is said in words, and the program runs untraced', async () => {
	const source = gradecheck.replace('write_text("Pass ");', 'goto pass;\npass:\n\twrite_text("Pass ");');
	const built = await compile(source);
	assert.ok(built.ok);
	assert.deepEqual(built.untraced, { line: lineOf(source, 'goto pass'), message: 'a goto is not traced' });
	assert.deepEqual(built.meta.statements, []);
	const { output, status, counts } = await run(built.wasm, '40 1');
	assert.equal(output, 'student grade and attempt \nPass \n');
	assert.equal(status, 0);
	assert.deepEqual(counts, {});
});

test("a name left undefined fails at the link, in the linker's words", async () => {
	const source = gradecheck.replace('int main()', 'void helper();\nint main()').replace('line_end();\n}', 'helper();\n\tline_end();\n}');
	const built = await compile(source);
	assert.equal(built.ok, false);
	assert.ok(
		built.diagnostics.some((d) => d.severity === 'error' && /undefined symbol: helper/.test(d.message)),
		JSON.stringify(built.diagnostics),
	);
});

test('diagnostics: notes go with the message before them', () => {
	const text =
		'main.cpp:3:8: warning: declaration shadows a local variable [-Wshadow]\n    3 | char n;\n      |      ^\n' +
		'main.cpp:1:5: note: previous declaration is here\n    1 | int n;\n      |     ^\n1 warning generated.\n';
	const [d, ...rest] = diagnostics(text);
	assert.deepEqual(rest, []);
	assert.equal(d.line, 3);
	assert.equal(d.notes.length, 1);
	assert.equal(d.notes[0].line, 1);
});
