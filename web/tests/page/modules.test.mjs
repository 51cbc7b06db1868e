// The page's own modules that need no page, under Node: a run (run.js) with
// the engine's worker code in this process, the transcript's screens, the
// link to a moment, and a step in words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { createRun } from '../../engine/worker.js';
import { Run } from '../../page/run.js';
import { Stepper, moment } from '../../page/stepper.js';
import { Transcript } from '../../page/transcript.js';
import { Trace } from '../../page/trace.js';
import { describe as say } from '../../page/describe.js';
import { decodeBytes, encodeBytes, formatMoment, parseMoment } from '../../page/link.js';
import { shortCount } from '../../page/format.js';

const harness = await import('../engine/harness.mjs');
const engine = pathToFileURL(`${harness.programsDir}/`);

// A batch of steps as the worker sends them (engine/layout.mjs), of these
// sites and nothing else.
function batchOf(sites) {
	const layout = { max_slots: 8, max_locals: 32, max_parts: 8, step_size: 14, step_site: 0, step_mask: 1, step_output: 2, step_state: 3 };
	Object.assign(layout, { step_data: 4, step_call: 5, step_values: 6, depth_shift: 2, test_size: 19, test_number: 0, test_bits: 1 });
	Object.assign(layout, { test_pass: 2, test_operands: 3, first_part_bit: 1 });
	const steps = new Int32Array(sites.length * 14);
	sites.forEach((site, k) => (steps[k * 14] = site));
	return {
		layout,
		first: 0,
		count: sites.length,
		reach: 0,
		dataTotal: 0,
		valuesFrom: 0,
		steps,
		tests: new Int32Array(0),
		values: new Uint8Array(0),
	};
}

// A worker whose messages, both ways, come as tasks of their own.
class InProcessWorker {
	constructor() {
		this.run = createRun((message) => setImmediate(() => this.onmessage?.({ data: message })), harness.load);
	}
	postMessage(message) {
		setImmediate(() => this.run.receive(message));
	}
	terminate() {
		this.terminated = true;
	}
}

// Runs `program`, typing each line when it waits; the terminal is played
// by taking each output at once.
function play(program, { lines = [], input = null, dir = engine } = {}) {
	const run = new Run({ program, input, engine: dir, Worker: InProcessWorker });
	const output = [];
	run.addEventListener('output', (e) => {
		output.push(e.detail.text);
		run.drawn(e.detail.bytes.length);
	});
	let typed = 0;
	run.addEventListener('change', () => {
		if (run.state === 'waiting' && run.reads > typed) {
			const line = lines[typed++];
			if (line === undefined) run.end();
			else {
				run.transcript.echo(line.replace('\n', '\r\n'), run.trace.total);
				run.send(new TextEncoder().encode(line));
			}
		}
	});
	const ended = new Promise((done) => run.addEventListener('end', () => done({ run, text: output.join('') }), { once: true }));
	run.begin();
	return ended;
}

test('a run at the terminal: its output, its end, the bytes it was given', async () => {
	const { run, text } = await play('quadcalc', { lines: ['s\n', '5\n'] });
	assert.equal(run.state, 'exited');
	assert.equal(run.status, 0);
	assert.equal(run.reads, 2);
	assert.equal(text, ' enter geometric shape type  \r\ns\r\nenter square side  square perimeter = 20\r\n square area      = 25\r\n');
	assert.deepEqual([...run.input], [...new TextEncoder().encode('s\n5\n')]);
	assert.equal(run.trace.total, run.trace.length);
	// The screen as the transcript lays it out, echo in its place.
	const rows = run.transcript.screen().map((cells) => cells.map((c) => c.ch).join(''));
	assert.deepEqual(rows, [
		' enter geometric shape type  ',
		's',
		's',
		'enter square side 5',
		' square perimeter = 20',
		' square area      = 25',
		'',
	]);
});

test('the step shown and its sentence, from the real trace', async () => {
	const { run } = await play('gradecheck', { input: new TextEncoder().encode('70 2') });
	const meta = harness.metadata('gradecheck');
	const stepper = new Stepper();
	stepper.attach(run, meta);
	const said = [];
	for (let n = 1; n <= run.trace.total; n++) {
		stepper.go(n);
		said.push(say(moment(run, meta, stepper), (from, to) => run.transcript.bytes(from, to)));
	}
	assert.deepEqual(said, [
		'Declared grade (std::int32_t) as 0',
		'Declared attempt (std::int32_t) as 0',
		'Wrote "student grade and attempt "',
		'Ended the line: wrote "\\n" and sent the output to the screen',
		'Read 70 into grade',
		'Read 2 into attempt, and met the end of the input',
		'Tested grade >= 60 && attempt == 1: 70 is at least 60, 2 is not 1, so the test is false and its block is skipped',
		'Wrote "Pass "',
		'Ended the line: wrote "\\n" and sent the output to the screen',
		'Reached the end of main: the run ends with exit status 0',
	]);
});

// Each step of `program` on `input`, said, by the text of its line.
async function sentences(program, input, dir) {
	const { run } = await play(program, { input: new TextEncoder().encode(input), dir });
	const meta = harness.metadata(program, dir === engine ? undefined : harness.fixtureDir);
	const stepper = new Stepper();
	stepper.attach(run, meta);
	const said = [];
	for (let n = 1; n <= run.trace.total; n++) {
		stepper.go(n);
		const shown = moment(run, meta, stepper);
		said.push([meta.source.split('\n')[shown.line - 1].trim(), say(shown, (from, to) => run.transcript.bytes(from, to))]);
	}
	return said;
}

test('a fall-through into the next label is said; a jump to it is not', async () => {
	const fixtures = pathToFileURL(`${harness.fixtureDir}/`);
	// The statement under case 1 is the last of its text (the do loop's
	// comes first).
	const under = (said) => said.filter(([line]) => line === 'total = total + 1;').at(-1)[1];
	// 4 is even: case 0's statement runs on into case 1's.
	assert.equal(
		under(await sentences('constructs', '4', fixtures)),
		'Fell through into case 1 from the statements above it (no break): set total to 122',
	);
	assert.match(under(await sentences('constructs', '3', fixtures)), /^Set total to \d+$/);
});

test('the screen at an output position: rows of 80 columns, each cell where its byte came from', () => {
	const transcript = new Transcript();
	const long = 'x'.repeat(85);
	transcript.output(new TextEncoder().encode(`ab\n${long}\n`));
	transcript.echo('typed\r\n', 7);
	transcript.output(new TextEncoder().encode('\u00e9z'));
	const text = (rows) => rows.map((cells) => cells.map((c) => c.ch).join(''));
	assert.deepEqual(text(transcript.screen()), ['ab', 'x'.repeat(80), 'xxxxx', 'typed', '\u00e9z']);
	// Cut inside the first line: the rest, and the echo typed later, not yet.
	assert.deepEqual(text(transcript.screen(1)), ['a']);
	const rows = transcript.screen();
	assert.equal(rows[1][0].position, 3);
	assert.equal(rows[3][0].step, 7);
	assert.equal(rows[4][1].position, 3 + 86 + 2, 'é takes two bytes');
	assert.deepEqual([...transcript.bytes(0, 2)], [97, 98]);
	// An invalid byte is U+FFFD, as the terminal shows it.
	const bad = new Transcript();
	bad.output(Uint8Array.of(0x41, 0xff, 0x42));
	assert.deepEqual(text(bad.screen()), ['A\ufffdB']);
});

test('a link to a moment keeps every byte of the input', () => {
	const all = Uint8Array.from({ length: 256 }, (_, i) => i);
	assert.deepEqual(decodeBytes(encodeBytes(all)), all);
	assert.equal(formatMoment({ program: 'countup', input: new TextEncoder().encode('3\n'), step: 5 }), 'countup?input=3%0A&step=5');
	assert.deepEqual(parseMoment('countup?input=3%0A&step=5'), { program: 'countup', input: Uint8Array.of(51, 10), step: 5, source: null });
	assert.deepEqual(parseMoment('quadcalc'), { program: 'quadcalc', input: null, step: null, source: null });
	// Typed by hand: a character is its UTF-8 bytes, a lone % is itself.
	assert.deepEqual(parseMoment('passmark?input=é%&step=x'), {
		program: 'passmark',
		input: Uint8Array.of(0xc3, 0xa9, 0x25),
		step: null,
		source: null,
	});
	// An edited program rides along as the editor packed it, left packed.
	const edited = { program: 'gradecheck', input: Uint8Array.of(53, 53), step: 3, source: 'q1bTAlKpAA' };
	assert.equal(formatMoment(edited), 'gradecheck?source=q1bTAlKpAA&input=55&step=3');
	assert.deepEqual(parseMoment(formatMoment(edited)), edited);
});

test('a count in a badge of fixed width', () => {
	assert.deepEqual([1, 99999, 100000, 123456, 2147483647, 1234567890123].map(shortCount), ['1', '99999', '100k', '123k', '2.1G', '1.2T']);
});

test('the last step of a run that crashed says the crash, in words for each fault', () => {
	const site = { kind: 'statement', text: 'write_text(p)', call: 'write_text' };
	const meta = { locals: [], sites: [site] };
	for (const [fault, words] of [
		['division', 'a division by zero'],
		['overflow', 'a division whose result does not fit in its type (the smallest integer divided by -1)'],
		['memory', "an address outside the program's memory"],
		['stack', 'a call stack too deep (calls that go on calling)'],
		['abort', 'an abort (the program stopped itself, as abort() does)'],
	]) {
		const run = { state: 'error', fault, error: 'RuntimeError' };
		assert.equal(
			say({ site, meta, run, cut: true, values: [], before: [] }, () => null),
			`Crashed during write_text(p): ${words}`,
			fault,
		);
	}
});

test("an uncaught exception, and a function's return, in words", () => {
	const throwing = { kind: 'statement', text: 'std::cout << names.at(month - 1)' };
	const run = { state: 'error', fault: 'exception', error: 'std::out_of_range: array::at' };
	assert.equal(
		say({ site: throwing, meta: { locals: [], sites: [throwing] }, run, cut: true, values: [], before: [] }, () => null),
		'Crashed during std::cout << names.at(month - 1): an exception that no catch took (std::out_of_range: array::at)',
	);
	const site = { kind: 'return', text: 'return n * factorial(n - 1)', function: 'factorial', returns: 'int32' };
	const meta = { locals: [], sites: [site] };
	const exited = { state: 'exited', status: 0 };
	const returned = { value: false, pass: 0, parts: [{ value: false, operands: [24, 0] }] };
	assert.equal(
		say({ site, meta, run: exited, test: returned, values: [], before: [] }),
		'return n * factorial(n - 1): factorial returned 24',
	);
	assert.equal(
		say({ site, meta, run: exited, values: [], before: [] }),
		'return n * factorial(n - 1): factorial returns to where it was called',
	);
});

test('steps the worker left out break the kept steps: those before them go, and every kept step keeps its number', () => {
	const trace = new Trace(4);
	trace.add({ batch: batchOf([1, 2]), dropped: 0, counts: { 1: 1, 2: 1 }, total: 2 });
	// Steps 3 to 10 run; only the last three of them are sent.
	trace.add({ batch: batchOf([8, 9, 10]), dropped: 5, counts: {}, total: 10 });
	assert.deepEqual(
		Array.from({ length: trace.length }, (_, i) => [trace.number(i), trace.site(i)]),
		[
			[8, 8],
			[9, 9],
			[10, 10],
		],
	);
	assert.equal(trace.index(1), -1, 'step 1 is no longer kept');
});
