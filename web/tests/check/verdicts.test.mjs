// The page's Check under Node: every table passes against its own program
// through the checker's verdicts built for the page, a report comes apart
// into its cases, and the bounds of a run become the checker's verdicts.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { mock, test } from 'node:test';

import { programFolders } from '../../site-build/programs.mjs';
import { readTable } from '../../site-build/tables.mjs';
import { TIMEOUT_SECONDS, runCase } from '../../check/cases.mjs';
import { judge, reportParts } from '../../check/judge.mjs';
import { checkModule, pageReport } from './node-runs.mjs';

const root = join(new URL('.', import.meta.url).pathname, '..', '..', '..');
const programsDir = process.env.PROGRAMS_DIR;
const tableFile = (program) => join(root, 'programs', program, 'dialogues.json');
const programs = programFolders(root).map((p) => p.name);

test('every table passes against its own program, checked as the page checks', async () => {
	for (const program of programs) {
		const report = await pageReport(readFileSync(join(programsDir, `${program}.wasm`)), tableFile(program));
		const { cases, closing } = reportParts(report);
		const count = readTable(readFileSync(tableFile(program))).cases.length;
		assert.equal(closing, `${count} passed, 0 failed`, program);
		assert.equal(cases.length, count);
		assert.ok(
			cases.every((c) => c.passed && /^pass {2}\S/.test(c.text)),
			program,
		);
	}
});

// The outcomes of a run of every case that wrote what it should, but one.
function outcomesWith(table, index, change) {
	return table.cases.map((c, i) => ({
		end: 'exited',
		status: c.status,
		seconds: TIMEOUT_SECONDS,
		maxOutput: c.output.length + 100,
		maxError: 100,
		out: Uint8Array.from(c.output, (ch) => ch.charCodeAt(0)),
		err: new Uint8Array(),
		...(i === index ? change(c) : {}),
	}));
}

test('a report comes apart into its cases, in the order of the table, and its closing line', async () => {
	const bytes = readFileSync(tableFile('gradecheck'));
	const table = readTable(bytes);
	const report = await judge(
		checkModule,
		bytes,
		outcomesWith(table, 2, () => ({ status: 3 })),
	);
	const { cases, closing } = reportParts(report);
	assert.equal(closing, `${table.cases.length - 1} passed, 1 failed`);
	assert.equal(cases.length, table.cases.length);
	assert.deepEqual(
		cases.map((c) => c.passed),
		table.cases.map((c, i) => i !== 2),
	);
	assert.equal(cases[2].text.split('\n')[0], `FAIL  ${table.cases[2].name}: exit status 3, expected 0`);
	assert.match(cases[2].text, /\n {4}input: "/);
	assert.equal(report, `${cases.map((c) => c.text).join('\n')}\n${closing}\n`);
});

// A run played by hand: `script(receive)` sends its worker's messages.
function fakeOpen(script) {
	return (input, receive) => {
		const stopped = mock.fn();
		queueMicrotask(() => script(receive));
		return { send() {}, stop: stopped };
	};
}

test('a run that has not ended when its time is up is timed out, and ended', async (t) => {
	t.mock.timers.enable({ apis: ['setTimeout'] });
	const table = readTable(readFileSync(tableFile('countup')));
	let stop = null;
	const running = runCase(table.cases[0], (input, receive) => {
		const run = fakeOpen((r) => r({ type: 'ready' }))(input, receive);
		stop = run.stop;
		return run;
	});
	await new Promise((resolve) => setImmediate(resolve));
	t.mock.timers.tick(TIMEOUT_SECONDS * 1000 - 1);
	t.mock.timers.tick(1);
	const outcome = await running;
	assert.equal(outcome.end, 'timed_out');
	assert.equal(stop.mock.callCount(), 1);
	const report = await judge(
		checkModule,
		readFileSync(tableFile('countup')),
		outcomesWith(table, 0, () => outcome),
	);
	assert.match(reportParts(report).cases[0].text, new RegExp(`^FAIL {2}\\S+: timed out after ${TIMEOUT_SECONDS} s\n`));
});

test('output past the bound ends the run, cut at the bound', async () => {
	const table = readTable(readFileSync(tableFile('countup')));
	const test = table.cases[0];
	const bound = test.output.length + (256 << 10);
	const outcome = await runCase(
		test,
		fakeOpen((receive) => {
			receive({ type: 'ready' });
			for (let i = 0; i < 5; i++) receive({ type: 'output', bytes: new Uint8Array(bound / 4).fill(0x61) });
		}),
	);
	assert.equal(outcome.end, 'output_over_limit');
	assert.equal(outcome.out.length, bound);
});

test('a trap is the signal of the same fault natively; a module that cannot load fails the check', async () => {
	const [first] = readTable(readFileSync(tableFile('gradecheck'))).cases;
	const trapped = (words) =>
		runCase(
			first,
			fakeOpen((receive) => receive({ type: 'error', message: words, trap: true })),
		);
	for (const [words, signal] of [
		['RuntimeError: divide by zero', 'FPE'],
		['RuntimeError: integer divide by zero', 'FPE'],
		['RuntimeError: divide result unrepresentable', 'FPE'],
		['RuntimeError: integer overflow', 'FPE'],
		['RuntimeError: unreachable', 'ABRT'],
		['RuntimeError: unreachable executed', 'ABRT'],
		['RuntimeError: memory access out of bounds', 'SEGV'],
		['RangeError: Maximum call stack size exceeded', 'SEGV'],
		['InternalError: too much recursion', 'SEGV'],
	])
		assert.deepEqual([words, (await trapped(words)).end, (await trapped(words)).status], [words, 'signalled', signal]);
	await assert.rejects(
		runCase(
			first,
			fakeOpen((receive) => receive({ type: 'error', message: 'no such module', trap: false })),
		),
		/no such module/,
	);
});
