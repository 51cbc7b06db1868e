// The checks of faults an edit is compiled with (compiler/faults.mjs,
// engine/faults.cpp), under Node: what ends a run, in which words and at
// which line, and what must not.  The programs a course writes are in
// tests/course/; these are the forms around them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { asyncify } from '../../compiler/asyncify.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram } from '../../compiler/compile.mjs';
import { instantiate } from '../../engine/wasi.mjs';
import { createRun } from '../../engine/worker.js';
import { startMessage } from '../../engine/start.mjs';
import { readRuntime } from '../../site-build/modules.mjs';
import { lineOf } from '../engine/harness.mjs';

const runtime = readRuntime(process.env.RUNTIME_DIR);
const toolchain = await loadToolchain();

// Resolves to {output, status} or {output, fault, message, line}.
async function run(source, input) {
	const built = await compileProgram({
		toolchain,
		runtime,
		source: new TextEncoder().encode(source),
		program: 'faults',
		shownPath: 'main.cpp',
		asyncify,
	});
	assert.ok(built.ok, built.diagnostics.map((d) => d.text).join('\n'));
	return new Promise((resolve) => {
		const out = [];
		const worker = createRun(
			(message) => {
				if (message.type === 'output') {
					out.push(Buffer.from(message.bytes));
					setImmediate(() => worker.receive({ type: 'ack', bytes: message.bytes.length }));
				} else if (message.type === 'exit' || message.type === 'error') {
					const output = Buffer.concat(out).toString('latin1');
					if (message.type === 'exit') resolve({ output, status: message.status });
					const line = message.line ?? built.meta.sites[message.site]?.line ?? null;
					resolve({ output, fault: message.fault, message: message.message, line });
				}
			},
			async (program, base, engine) => instantiate(await WebAssembly.compile(built.wasm), engine, 'asyncify'),
		);
		worker.receive(startMessage({ program: 'faults', base: '', input: new TextEncoder().encode(input) }));
	});
}

const program = (body, head = '') => `#include <cstdio>\n#include <string>\n#include <vector>\n${head}\nint main()\n{\n${body}\n}\n`;

// What counts as giving a local a value, and the indices at the edges that
// are inside: none of these ends the run.
test('values given and indices inside run to their end', async () => {
	const source = program(
		`	int byReference;
	set(byReference);
	int byAddress;
	int *p = &byAddress;
	*p = 2;
	int assigned;
	assigned = 3;
	char read;
	std::scanf(" %c", &read);
	int unused;
	std::printf("%d %d %d %c %zu\\n", byReference, byAddress, assigned, read, sizeof unused);
	int m[2][3] = {{1, 2, 3}, {4, 5, 6}};
	std::vector<std::vector<int>> grid = {{7}, {8, 9}};
	std::string word = "ab";
	unsigned last = 2;
	std::printf("%d %d %d\\n", m[1][last], grid[1][1], word[word.size()]);
	return 0;`,
		'void set(int &x) { x = 1; }',
	);
	assert.deepEqual(await run(source, 'z'), { output: '1 2 3 z 4\n6 9 0\n', status: 0 });
});

// Each: the body of main (or a function beside it), what is typed, and the
// fault, its words and the text of its line.
const faults = [
	{
		name: 'a negation that does not fit',
		body: '	int n;\n	std::scanf("%d", &n);\n	std::printf("%d\\n", -n);',
		input: '-2147483648',
		fault: 'overflow',
		message: '-(-2147483648) does not fit in int',
		at: '-n);',
	},
	{
		name: '++ past the largest int',
		body: '	int n = 2147483646;\n	for (int i = 0; i < 3; i++)\n		++n;',
		fault: 'overflow',
		message: '2147483647 + 1 does not fit in int',
		at: '++n;',
	},
	{
		name: 'a long long sum that does not fit',
		body: '	long long big = 9223372036854775807LL;\n	int one;\n	std::scanf("%d", &one);\n	std::printf("%lld\\n", big + one);',
		input: '1',
		fault: 'overflow',
		message: '9223372036854775807 + 1 does not fit in long long',
		at: 'big + one',
	},
	{
		name: 'a remainder by zero, said with %',
		body: '	int a, b;\n	std::scanf("%d %d", &a, &b);\n	std::printf("%d\\n", a % b);',
		input: '7 0',
		fault: 'division',
		message: '7 % 0 divides by zero',
		at: 'a % b',
	},
	{
		name: "%= by zero, with the tracer's insertions on its line before it",
		body: '	int a = 7, b;\n	std::scanf("%d", &b);\n	if (a > 0) { a %= b; }',
		input: '0',
		fault: 'division',
		message: '7 % 0 divides by zero',
		at: 'a %= b;',
	},
	{
		name: 'a read through ++ of a local never given a value',
		body: '	int count;\n	count++;\n	std::printf("%d\\n", count);',
		fault: 'uninitialised',
		message: 'count is read before it was given a value',
		at: 'count++;',
	},
	{
		name: "a local of another function's, read before it was given one",
		head: 'double half(int n)\n{\n	double result;\n	if (n > 0)\n		result = n / 2.0;\n	return result;\n}',
		body: '	std::printf("%g\\n", half(4));\n	std::printf("%g\\n", half(0));',
		fault: 'uninitialised',
		message: 'result is read before it was given a value',
		at: 'return result;',
		output: '2\n',
	},
	{
		name: 'a row of a two-dimensional array',
		body: '	int m[2][3] = {};\n	int j;\n	std::scanf("%d", &j);\n	std::printf("%d\\n", m[1][j]);',
		input: '3',
		fault: 'index',
		message: 'index 3 is outside m[1], which has 3 elements: m[1][0] to m[1][2]',
		at: 'm[1][j]',
	},
	{
		name: 'an empty vector',
		body: '	std::vector<int> v;\n	std::printf("%d\\n", v[0]);',
		fault: 'index',
		message: 'index 0 is outside v, which has no elements',
		at: 'v[0]',
	},
	{
		name: 'a vector of one, indexed by an int that is negative',
		body: '	const std::vector<int> v = {1};\n	int i = -1;\n	std::printf("%d\\n", v[i]);',
		fault: 'index',
		message: 'index -1 is outside v, which has 1 element: v[0]',
		at: 'v[i]',
	},
	{
		// A goto leaves main untraced: the compiler's own check of a C
		// array still names the fault, by the array's type.
		name: 'an array in a program the tracer cannot follow',
		body: '	int a[3] = {1, 2, 3};\n	int i;\n	std::scanf("%d", &i);\n	if (i < 0)\n		goto done;\n	std::printf("%d\\n", a[i]);\ndone:\n	return 0;',
		input: '5',
		fault: 'index',
		message: 'index 5 is outside an array of type int[3]',
		at: 'a[i]',
	},
];

for (const c of faults) {
	test(c.name, async () => {
		const source = program(c.body, c.head);
		const ran = await run(source, c.input ?? '');
		assert.deepEqual(ran, { output: c.output ?? '', fault: c.fault, message: c.message, line: lineOf(source, c.at) });
	});
}
