// The trace of a run: how often each line ran, the values the steps carry,
// and the worker's input, output and flow control as the page sees them.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {bytes, metadata, run} from './harness.mjs';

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

// Lines typed at the terminal: the worker says where the program waits and
// takes each line as it comes.
function typing(lines) {
	let next = 0;
	return (message, send) => {
		if (message.type === 'waiting') {
			const line = lines[next++];
			send(line === null ? {type: 'eof'} : {type: 'line', bytes: bytes(line)});
		}
	};
}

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
	const typed = await run('factable', {drive: typing(['4\n', null])});
	const whole = await run('factable', {input: bytes('4\n')});
	assert.deepEqual(typed.output, whole.output);
	assert.equal(typed.messages.filter((m) => m.type === 'waiting').length, 2);
});

test('lines typed ahead are kept in order and the program does not wait', async () => {
	const result = await run('arithcalc', {
		drive: (message, send) => {
			if (message.type === 'ready')
				for (const line of ['+\n', '2\n', '40\n'])
					send({type: 'line', bytes: bytes(line)});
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
		drive: (message, send, messages) => {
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
	// About one output message a frame, not one per 512-byte write.
	const outputs = result.messages.filter((m) => m.type === 'output').length;
	assert.ok(outputs <= elapsed / 16 + 8, `${outputs} output messages in ${elapsed} ms`);
});
