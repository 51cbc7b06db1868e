// The trace of a run: how often each line ran, the values the steps carry,
// and the worker's input, output and flow control as the page sees them.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {bytes, fixtureDir, metadata, run, typing} from './harness.mjs';

// Counts of chosen lines after a redirected run; a line given as 0 must not
// have run.
const countCases = [
	// A for line counts each test of its condition: n + 1 for n > 0.
	{program: 'factable', input: '3 3 3 3 3 3 3 3 3 3', counts: {14: 11, 15: 10, 19: 40, 20: 30, 27: 10}},
	// For 0 the inner condition fails at once: one test, no body.
	{program: 'factable', input: '0 0 0 0 0 0 0 0 0 0', counts: {19: 10, 20: 0, 27: 10}},
	// The product wraps to 0 after 34 factors and the loop stops there.
	{program: 'factable', input: '2147483647', counts: {16: 10, 19: 350, 20: 340}},
	{program: 'countup', input: '3', counts: {11: 1, 13: 4, 14: 3, 15: 3, 16: 3, 17: 3, 19: 3}},
	{program: 'countup', input: '0', counts: {13: 1, 14: 0}},
	// The flag is set whatever the grade: once, without "Pass ".
	{program: 'passmark', input: '40', counts: {14: 1, 15: 0, 16: 0, 18: 1, 21: 1}},
	{program: 'passmark', input: '50', counts: {15: 1, 16: 1, 18: 1}},
	// end_now leaves main: nothing after it runs.
	{program: 'gradecheck', input: '70 1', counts: {17: 1, 24: 1, 26: 0, 27: 0}},
	{program: 'gradecheck', input: '70 2', counts: {17: 1, 18: 0, 26: 1, 27: 1}},
	// One case body, its break, then the return; the label lines add nothing.
	{program: 'arithcalc', input: '/ 7 0', counts: {21: 1, 22: 0, 34: 0, 36: 1, 37: 1, 39: 0, 41: 1, 47: 1}},
	{program: 'arithcalc', input: '% 7 2', counts: {21: 1, 23: 0, 43: 1, 45: 1, 47: 1}},
	// Each else-if line counts when its test is reached.
	{program: 'shapecalc', input: 'c 2', counts: {24: 1, 33: 1, 43: 1, 44: 1, 52: 0}},
	{program: 'shapecalc', input: 'x', counts: {24: 1, 33: 1, 43: 1, 52: 1, 59: 1}},
	{program: 'quadcalc', input: 'r 2 3', counts: {20: 1, 21: 0, 31: 1, 39: 1}},
];

for (const c of countCases) {
	test(`${c.program} "${c.input}" counts`, async () => {
		const {counts} = await run(c.program, {input: bytes(c.input)});
		for (const [line, n] of Object.entries(c.counts))
			assert.equal(counts[line] ?? 0, n, `line ${line}`);
	});
}

// The tracer's test program (constructs/main.cpp) and the counts of all its
// statement lines; a line not listed must not have run.
const constructCases = [
	// for (;;) tests its blank condition each pass; the do body runs n times
	// and its while is tested after each; a loop on one line adds its header's
	// tests and its body's steps; the else-if is not reached.
	{input: '3', status: 7, output: 'x odd\n', counts: {
		11: 1, 12: 1, 13: 1, 14: 1, 15: 4, 16: 4, 17: 1, 18: 3, 21: 3, 22: 3, 23: 7, 24: 7,
		25: 1, 26: 1, 27: 1, 33: 1, 34: 1, 36: 1, 39: 1, 40: 1, 46: 1, 47: 1}},
	// end_now leaves at once, with what was written still going out.
	{input: '2', status: 2, output: 'x', counts: {
		11: 1, 12: 1, 13: 1, 14: 1, 15: 3, 16: 3, 17: 1, 18: 2, 21: 2, 22: 2, 23: 5, 24: 5,
		25: 1, 28: 1, 29: 1, 33: 1, 34: 1, 36: 1, 42: 1}},
	// The stacked label: case 1 runs case 3's statements.
	{input: '1', status: 1, output: 'x odd\n', counts: {
		11: 1, 12: 1, 13: 1, 14: 1, 15: 2, 16: 2, 17: 1, 18: 1, 21: 1, 22: 1, 23: 3, 24: 3,
		25: 1, 28: 1, 31: 1, 33: 1, 34: 1, 36: 1, 39: 1, 40: 1, 46: 1, 47: 1}},
	// A do body runs once even when its condition is false from the start.
	{input: '0', status: 1, output: 'x even\n', counts: {
		11: 1, 12: 1, 13: 1, 14: 1, 15: 1, 16: 1, 17: 1, 21: 1, 22: 1, 23: 1, 24: 1,
		25: 1, 28: 1, 31: 1, 33: 1, 34: 1, 36: 1, 44: 1, 46: 1, 47: 1}},
];

for (const c of constructCases) {
	test(`constructs "${c.input}": every count, the output and main's status`, async () => {
		const result = await run('constructs', {input: bytes(c.input), dir: fixtureDir});
		assert.deepEqual(result.counts, c.counts);
		assert.equal(result.output.toString('latin1'), c.output);
		assert.equal(result.status, c.status);
	});
}

test('constructs: locals come and go with their scopes, and a hidden one is null', async () => {
	const meta = metadata('constructs', fixtureDir);
	assert.deepEqual(meta.locals.map((l) => `${l.name}:${l.type}`),
		['n:int32', 'total:int32', 'left:int32', 'i:int32', 'big:bool', 'n:char']);
	assert.deepEqual(meta.reads, [13]);
	assert.deepEqual(meta.statements, [11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28,
		29, 31, 33, 34, 36, 39, 40, 42, 44, 46, 47]);
	const {steps} = await run('constructs', {input: bytes('3'), dir: fixtureDir});
	const at = (line) => steps.filter((s) => s[0] === line);
	// The for's declaration is in scope for its tests and its body only.
	assert.deepEqual(at(23).map((s) => s[4]), [0, 0, 1, 1, 2, 2, 3]);
	assert.deepEqual(at(24)[0], [24, 3, 6, 0, null, null, null]);
	assert.deepEqual(at(27), [[27, 3, 6, 3, null, 1, null]]);
	// The block's char n hides main's n.
	assert.deepEqual(at(34), [[34, null, 7, 3, null, null, 120]]);
	assert.deepEqual(at(36), [[36, 3, 7, 3, null, null, null]]);
});

test('every line that runs is a statement line of the metadata, and only those', async () => {
	for (const c of countCases) {
		const {statements} = metadata(c.program);
		const {counts} = await run(c.program, {input: bytes(c.input)});
		for (const line of Object.keys(counts))
			assert.ok(statements.includes(Number(line)), `${c.program} line ${line}`);
	}
});

test('the metadata holds the source as it is, its locals and its reads', async () => {
	const {readFileSync} = await import('node:fs');
	const meta = metadata('quadcalc');
	const source = readFileSync(new URL('../../../programs/quadcalc/main.cpp', import.meta.url), 'utf8');
	assert.equal(meta.source, source);
	assert.equal(meta.path, 'programs/quadcalc/main.cpp');
	assert.deepEqual(meta.locals, [
		{name: 'shape', type: 'char'},
		{name: 'side', type: 'int32'},
		{name: 'side1', type: 'int32'},
		{name: 'side2', type: 'int32'},
	]);
	assert.deepEqual(meta.reads, [16, 22, 32, 33]);
	assert.deepEqual(metadata('passmark').locals, [{name: 'grade', type: 'int32'}, {name: 'successful', type: 'bool'}]);
});

test('countup "3": every step with the values before its statement runs', async () => {
	const {steps, counts, total} = await run('countup', {input: bytes('3')});
	assert.deepEqual(steps, [
		[8, null, null], // neither declared yet
		[9, 0, null],
		[11, 0, 0],
		[13, 0, 3],
		[14, 0, 3], [15, 1, 3], [16, 1, 3], [17, 1, 3], [19, 1, 3], [13, 1, 3],
		[14, 1, 3], [15, 2, 3], [16, 2, 3], [17, 2, 3], [19, 2, 3], [13, 2, 3],
		[14, 2, 3], [15, 3, 3], [16, 3, 3], [17, 3, 3], [19, 3, 3], [13, 3, 3],
	]);
	assert.equal(total, steps.length);
	assert.deepEqual(counts, {8: 1, 9: 1, 11: 1, 13: 4, 14: 3, 15: 3, 16: 3, 17: 3, 19: 3});
});

test('a char is its byte value and a bool 0 or 1', async () => {
	// 233 is above 127, where a signed char would turn negative.
	const q = await run('quadcalc', {input: bytes('\xe9 2 3')});
	assert.deepEqual(q.steps.find((s) => s[0] === 17), [17, 0xe9, 0, 0, 0]);
	const p = await run('passmark', {input: bytes('10')});
	assert.deepEqual(p.steps.find((s) => s[0] === 18), [18, 10, 0]);
	assert.deepEqual(p.steps.find((s) => s[0] === 19), [19, 10, 1]);
});

test('interactive lines: it waits at each read, and the output is the redirected one', async () => {
	const typed = await run('quadcalc', {drive: typing(['s\n', '5\n'])});
	const whole = await run('quadcalc', {input: bytes('s\n5\n')});
	assert.deepEqual(typed.output, whole.output);
	assert.equal(typed.status, 0);
	const waits = typed.messages.filter((m) => m.type === 'waiting').map((m) => m.line);
	assert.deepEqual(waits, [16, 22]);
	// Output and trace come before each wait, so the prompt is on screen and
	// the read's line is the last step.
	const first = typed.messages.findIndex((m) => m.type === 'waiting');
	assert.deepEqual(typed.messages.slice(first - 2, first).map((m) => m.type), ['output', 'trace']);
	assert.equal(typed.messages[first - 1].steps.at(-1)[0], 16);
	assert.equal(Buffer.from(typed.messages[first - 2].bytes).toString('latin1'), ' enter geometric shape type  \n');
});

test('interactive end of input at a read is the end of a redirected input', async () => {
	const typed = await run('factable', {drive: typing(['4\n'])});
	const whole = await run('factable', {input: bytes('4\n')});
	assert.deepEqual(typed.output, whole.output);
	assert.equal(typed.messages.filter((m) => m.type === 'waiting').length, 2);
});

test('lines typed ahead are kept in order and the program does not wait', async () => {
	const result = await run('arithcalc', {
		drive: (message, send, worker) => {
			if (message.type === 'ready')
				for (const line of ['+\n', '2\n', '40\n'])
					worker.receive({type: 'line', bytes: bytes(line)});
		},
	});
	assert.equal(result.output.toString('latin1'),
		'  enter the mathematical operation  : \n enter values now :  \n42\n');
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
			if (message.type === 'output')
				sent += message.bytes.length;
			if (!acked && sent > 1 << 20) {
				acked = true;
				// Once held, the program sends nothing more until acknowledged.
				setTimeout(() => {
					resume(sent);
					send({type: 'ack', bytes: sent});
				}, 100);
			} else if (acked && message.type === 'output') {
				send({type: 'ack', bytes: message.bytes.length});
			}
		},
	});
	const atHold = await held;
	// At most one 512-byte buffer past the limit, never the whole 3.4 MB.
	assert.ok(atHold <= (1 << 20) + 512, `${atHold} bytes before the hold`);
	const result = await finished;
	assert.equal(result.status, 0);
	let length = 0;
	for (let i = 1; i <= 200000; ++i)
		length += 'counter = '.length + Math.max(3, String(i).length) + 1;
	assert.equal(result.output.length, length);
});

test('a long run: trace batches of at most 10000 steps, coalesced output, all counted', async () => {
	const started = performance.now();
	const result = await run('countup', {input: bytes('300000')});
	const elapsed = performance.now() - started;
	const traces = result.messages.filter((m) => m.type === 'trace');
	for (const t of traces)
		assert.ok(t.steps.length <= 10000);
	assert.equal(result.steps.length + result.dropped, result.total);
	assert.equal(result.total, 3 + 300001 + 5 * 300000);
	assert.equal(result.counts[13], 300001);
	assert.deepEqual(result.steps.at(-1), [13, 300000, 300000]);
	// About one output message a frame, and one each time the program is
	// let go after a hold (every half MiB here, acknowledged at once); not
	// one per 512-byte write, which would be over 10000.
	const outputs = result.messages.filter((m) => m.type === 'output').length;
	const holds = result.output.length / (1 << 19);
	assert.ok(outputs <= elapsed / 16 + holds + 4, `${outputs} output messages in ${elapsed} ms`);
});

test('a module that cannot be loaded is an error, not an exit', async () => {
	await assert.rejects(run('nosuch', {input: bytes('')}), /nosuch/);
});
