// The page's Check under Node: every table passes against its own program
// through the checker's code built for the page, which gives each case's
// bounds and a record for each case; the bounds of a run and its traps
// become the checker's verdicts.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { mock, test } from 'node:test';

import { programFolders } from '../../site-build/programs.mjs';
import { readTable } from '../../site-build/tables.mjs';
import { runCase } from '../../check/cases.mjs';
import { faultOf } from '../../engine/worker.js';
import { ProgramFault } from '../../engine/wasi.mjs';
import { caseList, reportText, verdicts } from '../../check/judge.mjs';
import { checkModule, pageCheck } from './node-runs.mjs';

const root = join(new URL('.', import.meta.url).pathname, '..', '..', '..');
const programsDir = process.env.PROGRAMS_DIR;
const tableFile = (program) => join(root, 'programs', program, 'dialogues.json');
const tableOf = (program) => readFileSync(tableFile(program));
const programs = programFolders(root).map((p) => p.name);
const bytes = (byteString) => Uint8Array.from(byteString, (c) => c.charCodeAt(0));

test('every table passes against its own program, checked as the page checks', async () => {
	for (const program of programs) {
		const { closing, cases } = await pageCheck(readFileSync(join(programsDir, `${program}.wasm`)), tableFile(program));
		const table = readTable(tableOf(program));
		assert.equal(closing, `${table.cases.length} passed, 0 failed`, program);
		assert.deepEqual(
			cases.map((c) => [c.name, c.verdict, c.score, c.text]),
			table.cases.map((c) => [c.name, 'passed', c.points ?? 1, `pass  ${c.name}\n`]),
			program,
		);
	}
});

test("each case's input and bounds come from the checker: its default time, and 256 KiB past the expected output", async () => {
	const table = readTable(tableOf('countup'));
	const cases = await caseList(checkModule, tableOf('countup'));
	assert.deepEqual(
		cases.map((c) => [c.name, [...c.input], c.limits]),
		table.cases.map((c) => [c.name, [...bytes(c.input)], { seconds: 5, maxOutput: c.output.length + (256 << 10), maxError: 256 << 10 }]),
	);
});

// The outcomes of a run of every case that wrote what it should, but one.
function outcomesWith(program, index, change) {
	return readTable(tableOf(program)).cases.map((c, i) => ({
		end: 'exited',
		status: c.status ?? 0,
		out: bytes(c.output),
		err: new Uint8Array(),
		...(i === index ? change(c) : {}),
	}));
}

test('a record for each case, in the order of the table: its name, verdict, score and points, and its text', async () => {
	const table = readTable(tableOf('gradecheck'));
	const judged = await verdicts(
		checkModule,
		tableOf('gradecheck'),
		outcomesWith('gradecheck', 2, () => ({ status: 3 })),
	);
	assert.equal(judged.closing, `${table.cases.length - 1} passed, 1 failed`);
	assert.deepEqual(
		judged.cases.map((c) => [c.name, c.verdict, c.score, c.points]),
		table.cases.map((c, i) => [c.name, i === 2 ? 'wrong_exit_status' : 'passed', i === 2 ? 0 : 1, 1]),
	);
	const [first, ...rest] = judged.cases[2].text.split('\n');
	assert.equal(first, `FAIL  ${table.cases[2].name}: exit status 3, expected 0`);
	assert.match(rest.join('\n'), /^ {4}(why: .*\n {4})?input: "/);
	assert.ok(reportText(judged).endsWith(`\n${judged.closing}\n`));
});

// A run played by hand: `script(receive)` sends its worker's messages.
function fakeOpen(script) {
	return (input, receive) => {
		const stopped = mock.fn();
		queueMicrotask(() => script(receive));
		return { send() {}, stop: stopped };
	};
}

const firstCase = async (program) => (await caseList(checkModule, tableOf(program)))[0];
const firstText = async (program, outcome) =>
	(
		await verdicts(
			checkModule,
			tableOf(program),
			outcomesWith(program, 0, () => outcome),
		)
	).cases[0].text.split('\n')[0];

test('a run that has not ended when its time is up is timed out, and ended', async (t) => {
	const test = await firstCase('countup');
	t.mock.timers.enable({ apis: ['setTimeout'] });
	let stop = null;
	const running = runCase(test, (input, receive) => {
		const run = fakeOpen((r) => r({ type: 'ready' }))(input, receive);
		stop = run.stop;
		return run;
	});
	await new Promise((resolve) => setImmediate(resolve));
	t.mock.timers.tick(test.limits.seconds * 1000 - 1);
	t.mock.timers.tick(1);
	const outcome = await running;
	assert.equal(outcome.end, 'timed_out');
	assert.equal(stop.mock.callCount(), 1);
	assert.equal(await firstText('countup', outcome), `FAIL  ${test.name}: timed out after 5 s`);
});

test('output past the bound ends the run, cut at the bound', async () => {
	const test = await firstCase('countup');
	const bound = test.limits.maxOutput;
	const outcome = await runCase(
		test,
		fakeOpen((receive) => {
			receive({ type: 'ready' });
			for (let i = 0; i < 5; i++) receive({ type: 'output', bytes: new Uint8Array(Math.ceil(bound / 4)).fill(0x61) });
		}),
	);
	assert.equal(outcome.end, 'output_over_limit');
	assert.equal(outcome.out.length, bound);
});

test('a trap is the signal of the same fault natively; a module that cannot load fails the check', async () => {
	const test = await firstCase('gradecheck');
	// The engines' words for each fault (V8's, then SpiderMonkey's).
	const runtime = (words) => new WebAssembly.RuntimeError(words);
	for (const [error, fault, signal] of [
		[runtime('divide by zero'), 'division', 'SIGFPE'],
		[runtime('integer divide by zero'), 'division', 'SIGFPE'],
		[runtime('divide result unrepresentable'), 'overflow', 'SIGFPE'],
		[runtime('integer overflow'), 'overflow', 'SIGFPE'],
		[runtime('unreachable'), 'abort', 'SIGABRT'],
		[runtime('unreachable executed'), 'abort', 'SIGABRT'],
		[runtime('memory access out of bounds'), 'memory', 'SIGSEGV'],
		[new RangeError('Maximum call stack size exceeded'), 'stack', 'SIGSEGV'],
		[new Error('too much recursion'), 'stack', 'SIGSEGV'],
		// ...and those the program's checks name, as a native build with them stops.
		[new ProgramFault('index\n7\nindex 5 is outside a, which has 3 elements: a[0] to a[2]'), 'index', 'SIGSEGV'],
		[new ProgramFault('uninitialised\n7\ntotal is read before it was given a value'), 'uninitialised', 'SIGABRT'],
		[new ProgramFault('overflow\n7\n2147483647 + 1 does not fit in int'), 'overflow', 'SIGFPE'],
	]) {
		assert.equal(faultOf(error), fault, error.message);
		const outcome = await runCase(
			test,
			fakeOpen((receive) => receive({ type: 'error', message: error.message, trap: true, fault })),
		);
		assert.deepEqual([outcome.end, outcome.status], ['trapped', fault]);
		assert.match(await firstText('gradecheck', outcome), new RegExp(`^FAIL  ${test.name}: .*${signal}\\b`), error.message);
	}
	assert.equal(faultOf(new TypeError('no such module')), null, 'a failure to load is no fault of the program');
	await assert.rejects(
		runCase(
			test,
			fakeOpen((receive) => receive({ type: 'error', message: 'no such module', trap: false })),
		),
		/no such module/,
	);
});
