// The trace of a run: how often each line ran, the values the steps carry,
// each test's value and parts, the label a switch chose, which step wrote
// which bytes, and the worker's input, output and flow control as the page
// sees them.  Lines are found by their text (harness.mjs, lineOf).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { stepCount, stepsOf } from '../../engine/layout.mjs';
import { valuesOf } from '../../page/trace.js';

import { bytes, fixtureDir, lineCounts, lineOf, metadata, run, typing } from './harness.mjs';

// A run of `program` with its metadata: `line(key)` finds a line by its
// text, `lines` are the counts by line, `at(key)` the steps on a line.
async function traced(program, options = {}) {
	const dir = program === 'constructs' ? fixtureDir : undefined;
	const meta = metadata(program, dir);
	const result = await run(program, { dir, ...options });
	const line = (key) => lineOf(meta.source, key);
	const siteLine = (step) => meta.sites[step[0]].line;
	return {
		...result,
		meta,
		line,
		siteLine,
		lines: lineCounts(meta, result.counts),
		at: (key) => result.steps.filter((s) => siteLine(s) === line(key)),
		values: (step) => valuesOf(step, meta.locals),
	};
}

function assertCounts(trace, expected) {
	for (const [key, n] of Object.entries(expected)) assert.equal(trace.lines[trace.line(key)] ?? 0, n, key);
}

// Counts of chosen lines after a redirected run; a line given as 0 must not
// have run.
const countCases = [
	// A for line counts each test of its condition: n + 1 for n > 0.
	{
		program: 'factable',
		input: '3 3 3 3 3 3 3 3 3 3',
		counts: {
			'for (iteration': 11,
			'product = 1;': 10,
			'for (multiplier': 40,
			'product = wrapping_mul': 30,
			'line_end();': 10,
		},
	},
	// For 0 the inner condition fails at once: one test, no body.
	{ program: 'factable', input: '0 0 0 0 0 0 0 0 0 0', counts: { 'for (multiplier': 10, 'product = wrapping_mul': 0, 'line_end();': 10 } },
	// The product wraps to 0 after 34 factors and the loop stops there.
	{ program: 'factable', input: '2147483647', counts: { 'read_integer(n)': 10, 'for (multiplier': 350, 'product = wrapping_mul': 340 } },
	{
		program: 'countup',
		input: '3',
		counts: {
			'read_integer(limit)': 1,
			'while (': 4,
			'counter = counter + 1': 3,
			write_text: 3,
			set_field_width: 3,
			write_integer: 3,
			bare_newline: 3,
			'}#last': 1,
		},
	},
	{ program: 'countup', input: '0', counts: { 'while (': 1, 'counter = counter + 1': 0 } },
	// The flag is set whatever the grade: once, without "Pass ".
	{
		program: 'passmark',
		input: '40',
		counts: {
			'if (grade': 1,
			'write_text("Pass ")': 0,
			'line_end();#1': 0,
			'successful = true': 1,
			'line_end();#2': 1,
		},
	},
	{ program: 'passmark', input: '50', counts: { 'write_text("Pass ")': 1, 'line_end();#1': 1, 'successful = true': 1 } },
	// end_now leaves main: nothing after it runs, main's end neither.
	{ program: 'gradecheck', input: '70 1', counts: { 'if (grade': 1, 'end_now(0)': 1, 'write_text("Pass ")': 0, '}#last': 0 } },
	{ program: 'gradecheck', input: '70 2', counts: { 'if (grade': 1, 'good student': 0, 'write_text("Pass ")': 1, 'line_end();#3': 1 } },
	// The switch, the label it chose, that case's body and break, then the
	// return; the other labels stay dark, and the return ends the run before
	// main's closing brace.
	{
		program: 'arithcalc',
		input: '/ 7 0',
		counts: {
			'switch (': 1,
			"case '/'": 1,
			"case '*'": 0,
			"case '+'": 0,
			'default:': 0,
			wrapping_mul: 0,
			wrapping_div: 0,
			'if (second': 1,
			'write_text("undefined operation ")#1': 1,
			'line_end();#6': 1,
			'break;#4': 1,
			'return 0': 1,
			'}#last': 0,
		},
	},
	{
		program: 'arithcalc',
		input: '% 7 2',
		counts: { 'switch (': 1, 'default:': 1, "case '/'": 0, wrapping_mul: 0, 'write_text("undefined operation ")#2': 1, 'return 0': 1 },
	},
	// Each else-if line counts when its test is reached.
	{
		program: 'shapecalc',
		input: 'c 2',
		counts: {
			"if (shape == 's')": 1,
			"if (shape == 'r')": 1,
			"if (shape == 'c')": 1,
			'write_text("enter circle': 1,
			"if (shape == 't')": 0,
		},
	},
	{ program: 'shapecalc', input: 'x', counts: { "if (shape == 't')": 1, 'unrecognized shape': 1 } },
	{
		program: 'quadcalc',
		input: 'r 2 3',
		counts: { "if (shape == 's')": 1, 'enter square side': 0, 'enter recatngle': 1, 'recatngle area': 1 },
	},
];

for (const c of countCases) {
	test(`${c.program} "${c.input}" counts`, async () => {
		assertCounts(await traced(c.program, { input: bytes(c.input) }), c.counts);
	});
}

// The tracer's test program (constructs/main.cpp): the count of every line
// that runs; a line not listed must not have run.  Its loops on n: for (;;)
// tests its blank condition each pass; the do body runs n times, at least
// once, and its while is tested after each; a loop on one line counts its
// header's tests, not its body's steps too.
const loops = (n) =>
	Object.fromEntries(
		Object.entries({
			'for (;;)': n + 1,
			'if (left == 0)': n + 1,
			'left = left - 1': n,
			'total = total + 1;#1': Math.max(n, 1),
			'while (total < n)': Math.max(n, 1),
			'for (std::int32_t i': n + 1,
			'while (left < n)': n + 1,
		}).filter(([, count]) => count > 0),
	);
const once = (...lines) => Object.fromEntries(lines.flat().map((line) => [line, 1]));
// Lines every input runs once: main's declarations, its read, the loop's
// break and the first test; then the block of the inner n and the first switch.
const START = ['std::int32_t n = 0', 'std::int32_t total = 0', 'read_integer(n)', 'std::int32_t left = n', 'break;#1', 'if (n > 2)'];
const BLOCK = ["char n = 'x'", 'write_character(n)', 'if (!(n < 0)', 'switch (n)'];
// An odd n's end: case 1 of the second switch.
const ODD = ['write_text(" odd")', 'break;#2', 'switch (n % 2)', 'case 1:#2', 'total = total + 1;#2', 'line_end()', 'return total'];
const constructCases = [
	// The else-if is not reached; case 3 is chosen, and case 1 of the second
	// switch.
	{
		input: '3',
		status: 18,
		output: 'x odd\n',
		counts: { ...loops(3), ...once(START, 'bool big', 'total = total + (big', BLOCK, 'total = total + 10', 'case 3:', ODD) },
	},
	// end_now leaves at once, with what was written still going out.
	{
		input: '2',
		status: 2,
		output: 'x',
		counts: { ...loops(2), ...once(START, 'else if (n > 1)', '\ttotal = 0;', BLOCK, 'total = total + 10', 'case 2:', 'end_now(2)') },
	},
	// The stacked labels: case 1 is chosen, and case 3's label, which its
	// statements reach, does not count.
	{
		input: '1',
		status: 2,
		output: 'x odd\n',
		counts: { ...loops(1), ...once(START, 'else if (n > 1)', 'total = 1', BLOCK, 'case 1:#1', ODD) },
	},
	// A do body runs once even when its condition is false from the start;
	// default is chosen; case 0's statements fall through to case 1's, whose
	// label does not count.
	{
		input: '0',
		status: 102,
		output: 'x even\n',
		counts: {
			...loops(0),
			...once(START, 'else if (n > 1)', 'total = 1', BLOCK, 'default:', 'write_text(" even")', 'switch (n % 2)', 'case 0:'),
			...once('total = total + 100', 'total = total + 1;#2', 'line_end()', 'return total'),
		},
	},
];

for (const c of constructCases) {
	test(`constructs "${c.input}": every count, the output and main's status`, async () => {
		const trace = await traced('constructs', { input: bytes(c.input) });
		const expected = Object.fromEntries(Object.entries(c.counts).map(([key, n]) => [trace.line(key), n]));
		assert.deepEqual(trace.lines, expected);
		assert.equal(trace.output.toString('latin1'), c.output);
		assert.equal(trace.status, c.status);
	});
}

test('constructs: locals come and go with their scopes, and a hidden one is null', async () => {
	const trace = await traced('constructs', { input: bytes('3') });
	const { meta, line } = trace;
	assert.deepEqual(
		meta.locals.map((l) => `${l.name}:${l.type}:${l.kind}`),
		['n:std::int32_t:int32', 'total:std::int32_t:int32', 'left:std::int32_t:int32', 'i:std::int32_t:int32', 'big:bool:bool', 'n:char:char'],
	);
	assert.deepEqual(meta.reads, [line('read_integer(n)')]);
	// The for's declaration is in scope for its tests and its body only.
	assert.deepEqual(
		trace.at('for (std::int32_t i').map((s) => trace.values(s)[3]),
		[0, 0, 1, 1, 2, 2, 3],
	);
	assert.deepEqual(trace.values(trace.at('while (left < n)')[0]), [3, 6, 0, null, null, null]);
	assert.deepEqual(trace.at('total = total + (big').map(trace.values), [[3, 6, 3, null, 1, null]]);
	// The block's char n hides main's n.
	assert.deepEqual(trace.at('write_character(n)').map(trace.values), [[null, 7, 3, null, null, 120]]);
	assert.deepEqual(trace.at('if (!(n < 0)').map(trace.values), [[3, 7, 3, null, null, null]]);
});

test('the metadata: the source as it is, the locals as the source names their types, every site', async () => {
	const meta = metadata('quadcalc');
	const source = readFileSync(new URL('../../../programs/quadcalc/main.cpp', import.meta.url), 'utf8');
	assert.equal(meta.source, source);
	assert.equal(meta.path, 'programs/quadcalc/main.cpp');
	const line = (key) => lineOf(source, key);
	assert.deepEqual(meta.locals, [
		{ name: 'shape', type: 'char', kind: 'char', slot: 0 },
		{ name: 'side', type: 'std::int32_t', kind: 'int32', slot: 1 },
		{ name: 'side1', type: 'std::int32_t', kind: 'int32', slot: 2 },
		{ name: 'side2', type: 'std::int32_t', kind: 'int32', slot: 3 },
	]);
	assert.deepEqual(meta.reads, ['read_raw_character', 'read_integer(side)', 'read_integer(side1)', 'read_integer(side2)'].map(line));
	assert.deepEqual(
		meta.statements,
		[...new Set(meta.sites.map((s) => s.line))].sort((a, b) => a - b),
	);
	const site = (key) => meta.sites.filter((s) => s.line === line(key));
	assert.deepEqual(site('char shape'), [
		{ line: line('char shape'), kind: 'declaration', text: "char shape = '\\0'", declares: [0], frame: 0 },
	]);
	assert.deepEqual(site('read_integer(side1)'), [
		{ line: line('read_integer(side1)'), kind: 'statement', text: 'read_integer(side1)', call: 'read_integer', target: 2, frame: 0 },
	]);
	// A text's blanks stay as they are.
	assert.equal(site(' square area')[0].text, 'write_text(" square area      = ")');
	assert.deepEqual(site("if (shape == 's')"), [
		{
			line: line("if (shape == 's')"),
			kind: 'if',
			otherwise: 'else',
			frame: 0,
			condition: {
				text: "shape == 's'",
				pieces: ['', 0, ''],
				parts: [
					{
						text: "shape == 's'",
						operator: '==',
						operands: [
							{ text: 'shape', kind: 'char', literal: false },
							{ text: "'s'", kind: 'char', literal: true },
						],
					},
				],
			},
		},
	]);
	assert.deepEqual(meta.sites.at(-1), { line: line('}#last'), kind: 'end', frame: 0 });

	const shapes = metadata('shapecalc');
	assert.deepEqual(
		shapes.sites.filter((s) => s.condition).map((s) => `${s.kind} ${s.condition.text} / ${s.otherwise}`),
		["if shape == 's' / else if", "else if shape == 'r' / else if", "else if shape == 'c' / else if", "else if shape == 't' / else"],
	);
	const arith = metadata('arithcalc');
	const switchSite = arith.sites.findIndex((s) => s.kind === 'switch');
	assert.deepEqual(arith.sites[switchSite].condition, { text: 'operation', kind: 'char' });
	assert.deepEqual(
		arith.sites.filter((s) => s.switch === switchSite).map((s) => s.label),
		["case '*'", "case '+'", "case '-'", "case '/'", 'default'],
	);
	assert.deepEqual(
		arith.sites.filter((s) => s.kind === 'break').map((s) => s.leaves),
		['switch', 'switch', 'switch', 'switch', 'switch'],
	);
	const loops = metadata('factable').sites.filter((s) => s.loop !== undefined);
	assert.deepEqual(
		loops.map((s) => [s.kind, s.loop, s.condition.text]),
		[
			['for', 0, 'iteration < 10'],
			['for', 1, 'multiplier > 0 && product != 0'],
		],
	);
});

test('constructs: the parts of a test, each with its operands, and those a short cut skipped', async () => {
	const meta = metadata('constructs', fixtureDir);
	const site = meta.sites.find((s) => s.line === lineOf(meta.source, 'if (!(n < 0)'));
	assert.deepEqual(site.condition.pieces, ['!(', 0, ') && (', 1, ' || ', 2, ') && ', 3, ' && ', 4, '']);
	assert.deepEqual(
		site.condition.parts.map((p) => [p.text, p.operator ?? null, p.operands?.map((o) => o && o.text) ?? null]),
		[
			['n < 0', '<', ['n', '0']],
			['total > 100', '>', ['total', '100']],
			['n != 1', '!=', ['n', '1']],
			// A value tested for itself has no operands; a double's go to the
			// ring of values.
			['left', null, null],
			['0.5 < 1.0', '<', ['0.5', '1.0']],
		],
	);
	const testOf = async (input) => {
		const trace = await traced('constructs', { input: bytes(input) });
		const [step] = trace.at('if (!(n < 0)');
		const { value, parts } = step[6];
		// Only the operands the metadata describes are held.
		const held = (p, i) => site.condition.parts[i].operands?.flatMap((o, side) => (o ? [p.operands[side]] : [])) ?? [];
		return { value, parts: parts.slice(0, 5).map((p, i) => p && [p.value, ...held(p, i)]) };
	};
	// n 3: every part runs; "or" needs its right side once the left is false.
	const double = (value) => ({ type: 'double', value });
	assert.deepEqual(await testOf('3'), {
		value: true,
		parts: [[false, 3, 0], [false, 7, 100], [true, 3, 1], [true], [true, double(0.5), double(1)]],
	});
	// n 1: the "or" is false, so neither later part is evaluated.
	assert.deepEqual(await testOf('1'), { value: false, parts: [[false, 1, 0], [false, 1, 100], [false, 1, 1], null, null] });
	// n 0: left is 0, so the last part is not evaluated.
	assert.deepEqual(await testOf('0'), { value: false, parts: [[false, 0, 0], [false, 1, 100], [true, 0, 1], [false], null] });
});

test('gradecheck: a compound test with its operands, and the part a short cut skipped', async () => {
	const parts = async (input) => {
		const trace = await traced('gradecheck', { input: bytes(input) });
		const [step] = trace.at('if (grade');
		const { value, parts } = step[6];
		return [value, ...parts.slice(0, 2).map((p) => p && [p.value, ...p.operands])];
	};
	assert.deepEqual(await parts('70 2'), [false, [true, 70, 60], [false, 2, 1]]);
	assert.deepEqual(await parts('70 1'), [true, [true, 70, 60], [true, 1, 1]]);
	assert.deepEqual(await parts('40 1'), [false, [false, 40, 60], null]);
});

test('a loop counts its tests since it was entered', async () => {
	const trace = await traced('factable', { input: bytes('2 0 3') });
	const passes = (key) => trace.at(key).map((s) => [s[6].pass, s[6].value]);
	assert.deepEqual(passes('for (iteration').slice(0, 4), [
		[1, true],
		[2, true],
		[3, true],
		[4, true],
	]);
	assert.deepEqual(passes('for (iteration').at(-1), [11, false]);
	// The inner loop starts again from 1 each time the outer one enters it.
	assert.deepEqual(passes('for (multiplier').slice(0, 7), [
		[1, true],
		[2, true],
		[3, false],
		[1, false],
		[1, true],
		[2, true],
		[3, true],
	]);
	const countup = await traced('countup', { input: bytes('2') });
	assert.deepEqual(
		countup.at('while (').map((s) => [s[6].pass, s[6].value, s[6].parts[0].operands]),
		[
			[1, true, [0, 2]],
			[2, true, [1, 2]],
			[3, false, [2, 2]],
		],
	);
});

test('a switch records its value, and the label it jumps to takes a step', async () => {
	const trace = await traced('arithcalc', { input: bytes('+ 2 40') });
	const [chosen] = trace.at('switch (');
	assert.equal(chosen[6].parts[0].operands[0], '+'.charCodeAt(0));
	const next = trace.steps[trace.steps.indexOf(chosen) + 1];
	assert.equal(trace.siteLine(next), trace.line("case '+'"));
	assert.equal(trace.meta.sites[next[0]].kind, 'case');
});

test('which step wrote which bytes: each step holds the output position before it', async () => {
	const trace = await traced('shapecalc', { input: bytes('c 5') });
	const { steps, output } = trace;
	assert.equal(steps[0][1], 0);
	for (let k = 1; k < steps.length; k++) assert.ok(steps[k][1] >= steps[k - 1][1]);
	const wrote = (key) => {
		const [step] = trace.at(key);
		const k = steps.indexOf(step);
		const end = k + 1 < steps.length ? steps[k + 1][1] : output.length;
		return output.subarray(step[1], end).toString('latin1');
	};
	assert.equal(wrote('write_text(" circle area'), ' circle area           = ');
	assert.equal(wrote('radius) * radius) * 3.14'), '78.5');
	assert.equal(wrote('write_character(shape)'), 'c');
	assert.equal(wrote('line_end();#1'), '\n');
	assert.equal(wrote('read_integer(radius)'), '');
	assert.equal(steps.at(-1)[1], output.length, "main's end: everything written");
});

test("each step holds the input's state: good, ended, failed", async () => {
	const states = async (program, input, key) => (await traced(program, { input: bytes(input) })).at(key).map((s) => s[2]);
	// 0 good, 1 ended, 2 failed: the second read meets the end after its
	// number, and the next read finds the input ended, which fails it.
	assert.deepEqual(await states('factable', '4 5', 'product = 1;'), [0, 0, 1, 2, 2, 2, 2, 2, 2, 2]);
	assert.deepEqual(await states('countup', 'x', 'while ('), [2]);
});

test('countup "3": every step with the values before its statement runs', async () => {
	const trace = await traced('countup', { input: bytes('3') });
	const { line } = trace;
	const shown = trace.steps.map((s) => [trace.siteLine(s), ...trace.values(s)]);
	const loop = (counter) => [
		[line('counter = counter + 1'), counter, 3],
		[line('write_text'), counter + 1, 3],
		[line('set_field_width'), counter + 1, 3],
		[line('write_integer'), counter + 1, 3],
		[line('bare_newline'), counter + 1, 3],
		[line('while ('), counter + 1, 3],
	];
	assert.deepEqual(shown, [
		[line('std::int32_t counter'), null, null], // neither declared yet
		[line('std::int32_t limit'), 0, null],
		[line('read_integer(limit)'), 0, 0],
		[line('while ('), 0, 3],
		...loop(0),
		...loop(1),
		...loop(2),
		[line('}#last'), 3, 3],
	]);
	assert.equal(trace.total, trace.steps.length);
});

test('a char is its byte value and a bool 0 or 1', async () => {
	// 233 is above 127, where a signed char would turn negative.
	const q = await traced('quadcalc', { input: bytes('\xe9 2 3') });
	assert.deepEqual(q.values(q.at('write_character(shape)')[0]), [0xe9, 0, 0, 0]);
	const p = await traced('passmark', { input: bytes('10') });
	assert.deepEqual(p.values(p.at('successful = true')[0]), [10, 0]);
	assert.deepEqual(p.values(p.at('write_text(" successful')[0]), [10, 1]);
});

test('interactive lines: it waits at each read, and the output is the redirected one', async () => {
	const typed = await traced('quadcalc', { drive: typing(['s\n', '5\n']) });
	const whole = await run('quadcalc', { input: bytes('s\n5\n') });
	assert.deepEqual(typed.output, whole.output);
	assert.equal(typed.status, 0);
	const waits = typed.messages.filter((m) => m.type === 'waiting').map((m) => typed.meta.sites[m.site].line);
	assert.deepEqual(waits, [typed.line('read_raw_character'), typed.line('read_integer(side)')]);
	// Output and trace come before each wait, so the prompt is on screen and
	// the read's site is the last step.
	const first = typed.messages.findIndex((m) => m.type === 'waiting');
	assert.deepEqual(
		typed.messages.slice(first - 2, first).map((m) => m.type),
		['output', 'trace'],
	);
	assert.equal(stepsOf(typed.messages[first - 1].batch).at(-1)[0], typed.messages[first].site);
	assert.equal(Buffer.from(typed.messages[first - 2].bytes).toString('latin1'), ' enter geometric shape type  \n');
});

test('interactive end of input at a read is the end of a redirected input', async () => {
	const typed = await run('factable', { drive: typing(['4\n']) });
	const whole = await run('factable', { input: bytes('4\n') });
	assert.deepEqual(typed.output, whole.output);
	assert.equal(typed.messages.filter((m) => m.type === 'waiting').length, 2);
});

test('lines typed ahead are kept in order and the program does not wait', async () => {
	const result = await run('arithcalc', {
		drive: (message, send, worker) => {
			if (message.type === 'ready') for (const line of ['+\n', '2\n', '40\n']) worker.receive({ type: 'line', bytes: bytes(line) });
		},
	});
	assert.equal(result.output.toString('latin1'), '  enter the mathematical operation  : \n enter values now :  \n42\n');
	assert.equal(result.messages.filter((m) => m.type === 'waiting').length, 0);
});

test('output the page has not acknowledged holds the program at 1 MiB', async () => {
	let resume = null;
	const held = new Promise((resolve) => {
		resume = resolve;
	});
	let sent = 0;
	let acked = false;
	const finished = run('countup', {
		input: bytes('200000'),
		ack: false,
		drive: (message, send) => {
			if (message.type === 'output') sent += message.bytes.length;
			if (!acked && sent > 1 << 20) {
				acked = true;
				// Once held, the program sends nothing more until acknowledged.
				setTimeout(() => {
					resume(sent);
					send({ type: 'ack', bytes: sent });
				}, 100);
			} else if (acked && message.type === 'output') {
				send({ type: 'ack', bytes: message.bytes.length });
			}
		},
	});
	const atHold = await held;
	// At most one 512-byte buffer past the limit, never the whole 3.4 MB.
	assert.ok(atHold <= (1 << 20) + 512, `${atHold} bytes before the hold`);
	const result = await finished;
	assert.equal(result.status, 0);
	let length = 0;
	for (let i = 1; i <= 200000; ++i) length += 'counter = '.length + Math.max(3, String(i).length) + 1;
	assert.equal(result.output.length, length);
});

test('a long run: trace batches of at most 10000 steps while it runs or the latest 100,000 now and then, all those at its end, coalesced output, all counted', async () => {
	const started = performance.now();
	const trace = await traced('countup', { input: bytes('300000') });
	const elapsed = performance.now() - started;
	const batches = trace.messages.filter((m) => m.type === 'trace');
	const sent = (m) => (m.batch ? stepCount(m.batch) : 0);
	for (const batch of batches.slice(0, -1)) assert.ok(sent(batch) <= 10000 || sent(batch) === 100000);
	// At the end the page holds the latest 100,000 steps and more, all the
	// ring holds, however many the worker left out while the program ran.
	assert.ok(sent(batches.at(-1)) <= 100000);
	assert.ok(trace.steps.length >= 100000, `${trace.steps.length} steps held`);
	assert.equal(trace.steps.length + trace.dropped, trace.total);
	assert.equal(trace.total, 3 + 300001 + 5 * 300000 + 1);
	assert.equal(trace.lines[trace.line('while (')], 300001);
	const last = trace.steps.at(-2);
	assert.deepEqual([trace.siteLine(last), ...trace.values(last)], [trace.line('while ('), 300000, 300000]);
	// The output positions stay exact past what one batch holds.
	assert.equal(trace.steps.at(-1)[1], trace.output.length);
	// About one output message a frame, and one each time the program is
	// let go after a hold (every half MiB here, acknowledged at once); not
	// one per 512-byte write, which would be over 10000.
	const outputs = trace.messages.filter((m) => m.type === 'output').length;
	const holds = trace.output.length / (1 << 19);
	assert.ok(outputs <= elapsed / 16 + holds + 4, `${outputs} output messages in ${elapsed} ms`);
});

test('a module that cannot be loaded is an error, not an exit', async () => {
	await assert.rejects(run('nosuch', { input: bytes('') }), /nosuch/);
});
