// Editing a program in the page, in a headless browser, as a learner does
// it: Edit, keys typed in the editor, Run or Ctrl-Enter, the run at the
// terminal read through the page's contract (data-line, data-runs,
// data-condition, #status), the compiler's words at their lines, links,
// the kept edit, and the compiler offline.  PLAYGROUND_BROWSER is chromium
// (the default) or firefox.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { editorPoint, launch, site, siteDir, waitExit, waitReads } from './browser.mjs';
import { serve } from '../../serve.mjs';
import { keptKey } from '../../page/editor/share.js';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..', '..');
const kind = process.env.PLAYGROUND_BROWSER ?? 'chromium';
const shots = join(resolve(process.env.SCREENSHOT_DIR ?? join(siteDir, '..', 'screenshots')), kind);
process.env.PROGRAMS_DIR ??= join(siteDir, 'engine');
const { lineOf: lineIn } = await import('../engine/harness.mjs');

const source = (program) => readFileSync(join(root, 'programs', program, 'main.cpp'), 'utf8');
const tableFile = (program) => join(root, 'programs', program, 'dialogues.json');
const { readTable } = await import('../../site-build/tables.mjs');

let browser, server, url;
before(async () => {
	({ server, url } = await site());
	browser = await launch(kind);
	mkdirSync(shots, { recursive: true });
});
after(async () => {
	await browser?.close();
	server?.close();
});

async function openProgram(program, origin = url) {
	const page = await browser.open(`${origin}index.html#${program}`);
	await waitReads(page, 1);
	await page.until(() => document.querySelector('#source [data-line]'));
	return page;
}

// Edit, and the editor with the compiler ready.
async function openEditor(page) {
	await page.click('#edit-open');
	await page.until(() => document.querySelector('#edit-pane .cm-content') !== null);
	await page.until(() => document.getElementById('edit-progress')?.closest('p').hidden === true, undefined, 120000);
}

// The editor's lines as it shows them (each program here is short enough
// for all of its lines to be drawn).
const editorText = (page) => page.eval(() => [...document.querySelectorAll('#edit-pane .cm-line')].map((l) => l.textContent).join('\n'));

// Clicks just inside the left edge of the character `offset` after the
// start of `find` (on the editor's line that holds it), as a person puts
// the cursor there with the mouse; then deletes `remove` characters and
// types `text`.
async function change(page, within, find, { offset = 0, remove = 0, text = '' }) {
	const line = lineIn(within, find);
	const column = within.split('\n')[line - 1].indexOf(find) + offset;
	const at = await page.eval(editorPoint, [line, column]);
	await page.page.mouse.click(at.x, at.y);
	await page.until(() => document.querySelector('#edit-pane .cm-editor.cm-focused') !== null);
	for (let i = 0; i < remove; i++) await page.press('Delete');
	for (const ch of text) await page.press(ch);
}

const lineElement = (line) => `#source [data-line="${line}"]`;

async function finish(page, origin = url) {
	assert.deepEqual(page.problems, []);
	assert.deepEqual(
		page.requests.filter((address) => !address.startsWith(origin) && !address.startsWith('data:') && !address.startsWith('blob:')),
		[],
		'nothing from elsewhere',
	);
	await page.close();
}

const gradecheck = source('gradecheck');
const edited = gradecheck.replace('grade >= 60', 'grade >= 50');

// Ctrl-Enter in the editor, and the edit's run begun.
async function runEdit(page) {
	await page.press('Control+Enter');
	await page.until(() => document.getElementById('code-title').textContent.endsWith('(edited)'), undefined, 60000);
}

// gradecheck's bound 60 made 50 in the editor, as a person types it.
const editBound = (page) => change(page, gradecheck, 'grade >= 60', { offset: 9, remove: 1, text: '5' });

// gradecheck open in the editor, its grade divided by attempt - 1 where it
// is written: a division by zero for a pass at the first attempt.
const crashing = gradecheck.replace('write_integer(grade);', 'write_integer(grade / (attempt - 1));');
async function openCrashing() {
	const page = await openProgram('gradecheck');
	await openEditor(page);
	await change(page, gradecheck, 'write_integer(grade);', { offset: 'write_integer(grade'.length, text: ' / (attempt - 1)' });
	assert.equal(await editorText(page), crashing);
	return page;
}

// gradecheck open in the editor, with its bound made 50.
async function openEdited() {
	const page = await openProgram('gradecheck');
	await openEditor(page);
	await editBound(page);
	return page;
}

// EDITOR_GROUP: 'edit' or 'check', the one group of tests to run (ctest
// runs each in a browser of its own, side by side); both when unset.
const group = process.env.EDITOR_GROUP;
const skipped = (name) => ({ skip: group !== undefined && group !== name });

describe('edit', skipped('edit'), () => {
	test('gradecheck with 50 for 60: runs, "good student" for 55, the edited line lit', async () => {
		const page = await openProgram('gradecheck');
		await openEditor(page);
		assert.equal(await editorText(page), gradecheck, 'the editor holds the program');
		await editBound(page);
		await page.shot(join(shots, 'edit-editing.png'));
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('55 1\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/good student {3}passed in attempt {2}1 {2}and his grade is {2}55/);
		const ifLine = lineIn(edited, 'grade >= 50');
		assert.equal(await page.attr(lineElement(ifLine), 'data-condition'), 'true');
		assert.match(await page.text(lineElement(ifLine)), /grade >= 50/);
		assert.equal(await page.attr(lineElement(lineIn(edited, 'write_text(" good student')), 'data-runs'), '1');
		assert.equal(await page.attr(lineElement(lineIn(edited, 'write_text("Pass ")')), 'data-runs'), null);
		await page.shot(join(shots, 'edit-run.png'));
		await finish(page);
	});

	test("a syntax error is shown at its line in clang's words, and nothing runs", async () => {
		const page = await openProgram('gradecheck');
		await page.type('70 1\n');
		await waitExit(page);
		const before = await page.screen();
		await openEditor(page);
		await change(page, gradecheck, 'read_integer(grade);', { offset: 'read_integer(grade)'.length, remove: 1 });
		await page.click('#edit-run');
		await page.until(() => document.querySelector('#edit-problems li[data-severity="error"]') !== null, undefined, 60000);
		const line = lineIn(gradecheck, 'read_integer(grade);');
		const problem = await page.eval(() => {
			const item = document.querySelector('#edit-problems li[data-severity="error"]');
			return { line: Number(item.dataset.line), text: item.textContent };
		});
		assert.equal(problem.line, line);
		assert.match(problem.text, /expected ';'/);
		assert.ok(await page.eval(() => document.querySelector('#edit-pane .cm-lint-marker-error') !== null), "marked in the editor's gutter");
		assert.match(await page.text('#edit-status'), /Not run/);
		await page.shot(join(shots, 'edit-error.png'));
		assert.equal(await page.screen(), before, 'the run before stays as it was');
		assert.equal(await page.eval(() => document.getElementById('code-title').textContent.endsWith('(edited)')), false);
		await finish(page);
	});

	test('a link with source= opens the edit in the editor and runs it', async () => {
		const page = await openEdited();
		await page.click('#edit-link');
		await page.until(() => document.getElementById('edit-link-text').value !== '');
		const link = await page.eval(() => document.getElementById('edit-link-text').value);
		assert.match(link, /#gradecheck\?source=[A-Za-z0-9_-]+$/);
		await page.close();

		const other = await browser.open(link);
		await other.until(() => document.getElementById('code-title').textContent.endsWith('(edited)'), undefined, 120000);
		await waitReads(other, 1);
		assert.equal(await editorText(other), edited);
		await other.type('55 1\n');
		assert.equal((await waitExit(other)).status, '0');
		await other.screen(/good student/);
		await finish(other);
	});

	test('an edit is kept through a reload, and Reset brings the original back', async () => {
		const page = await openEdited();
		await page.reload();
		await waitReads(page, 1);
		await page.until(() => !document.getElementById('edit-kept-note').hidden);
		await openEditor(page);
		assert.equal(await editorText(page), edited);
		await page.click('#edit-reset');
		assert.equal(await editorText(page), gradecheck);
		await page.reload();
		await waitReads(page, 1);
		await openEditor(page);
		assert.equal(await editorText(page), gradecheck, 'the reset is kept too');
		await finish(page);
	});

	test('with the server stopped after one edit, another edit still compiles and runs', async () => {
		const own = await serve(siteDir);
		const page = await openProgram('gradecheck', own.url);
		await page.until(() => navigator.serviceWorker.controller !== null);
		await openEditor(page);
		await editBound(page);
		await runEdit(page);
		await waitReads(page, 1);
		own.server.close();
		own.server.closeAllConnections();
		await page.click('#edit-open');
		await change(page, edited, 'Pass ', { remove: 4, text: 'Well' });
		await page.press('Control+Enter');
		await page.until(() => /Compiled/.test(document.getElementById('edit-status').textContent), undefined, 60000);
		await waitReads(page, 1);
		await page.type('40 2\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/Well/);
		// Check's table and verdicts came with the compiler.
		await page.click('#edit-open');
		const checked = await check(page);
		assert.match(checked.summary, /^\d+ passed, [1-9]\d* failed$/);
		// So did every other program's table, though its editor was never
		// opened while the server was there.
		await page.eval(() => (location.hash = '#passmark'));
		await page.until(() => document.getElementById('code-title').textContent === 'programs/passmark/main.cpp');
		await waitReads(page, 1);
		await page.click('#edit-open');
		await page.until(() => document.querySelector('#edit-pane:not([hidden]) .cm-content') !== null);
		const count = readTable(readFileSync(tableFile('passmark'))).cases.length;
		assert.equal((await check(page)).summary, `${count} passed, 0 failed`);
		await finish(page, own.url);
	});

	test('an endless loop of an edit: Ctrl-C ends its worker, and the page goes on', async () => {
		const page = await openProgram('countup');
		await openEditor(page);
		const countup = source('countup');
		// counter < limit becomes a test that never fails.
		await change(page, countup, 'while (counter < limit)', { offset: 'while ('.length, remove: 'counter < limit'.length, text: 'true' });
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('3\n');
		await page.until(() => document.getElementById('status').dataset.state === 'running');
		await page.screen(/counter = +\d+\n/);
		await page.focus('#terminal textarea');
		await page.type('\x03');
		await page.until(() => document.getElementById('status').dataset.state === 'stopped');
		// The page is free: the editor opens and the original runs again.
		await page.click('#edit-open');
		await page.click('#edit-reset');
		await page.press('Control+Enter');
		await page.until(() => /Running/.test(document.getElementById('edit-status').textContent), undefined, 60000);
		await waitReads(page, 1);
		await page.type('2\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen('2\ncounter =   1\ncounter =   2');
		await finish(page);
	});

	test('the editor open, light and dark: no serious or critical finding of axe-core', async () => {
		for (const dark of [false, true]) {
			const page = await browser.open(`${url}index.html#gradecheck`, { dark });
			await waitReads(page, 1);
			await page.until(() => document.querySelector('#source [data-line]'));
			await openEditor(page);
			assert.deepEqual(await page.accessibility(), [], dark ? 'dark' : 'light');
			if (dark) await page.shot(join(shots, 'edit-dark.png'));
			await finish(page);
		}
	});

	test("a link to a step of an edit's run opens the edit's run at that step", async () => {
		const page = await openEdited();
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('55 1\n');
		await waitExit(page);
		await page.click('#step-first');
		await page.click('#step-forward');
		await page.click('#step-forward');
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 3 of'));
		await page.click('#copy-link');
		await page.until(() => !document.getElementById('link-text').hidden);
		const link = await page.eval(() => document.getElementById('link-text').value);
		assert.match(link, /#gradecheck\?source=[A-Za-z0-9_-]+&input=55%201%0A&step=3$/);
		await page.close();

		const other = await browser.open(link);
		await other.until(() => document.getElementById('code-title').textContent.endsWith('(edited)'), undefined, 120000);
		await waitExit(other);
		await other.until(() => document.getElementById('step-position').textContent.startsWith('Step 3 of'));
		await other.screen(/good student/);
		await finish(other);
	});

	test('a link to an edit that does not compile runs nothing, not the original on its input', async () => {
		const page = await openProgram('gradecheck');
		await openEditor(page);
		await change(page, gradecheck, 'read_integer(grade);', { offset: 'read_integer(grade)'.length, remove: 1 });
		await page.click('#edit-link');
		await page.until(() => document.getElementById('edit-link-text').value !== '');
		const link = `${await page.eval(() => document.getElementById('edit-link-text').value)}&input=70%201`;
		await page.close();

		const other = await browser.open(link);
		await other.until(() => document.querySelector('#edit-problems li[data-severity="error"]') !== null, undefined, 120000);
		await other.until(() => /did not compile/.test(document.getElementById('status').textContent));
		assert.equal(await other.text('#status'), "The link's edit did not compile, so nothing ran: the editor shows why.");
		assert.equal(await other.attr('#status', 'data-state'), null, 'no run');
		assert.equal(await other.screen(), '', 'nothing written');
		await other.shot(join(shots, 'edit-link-error.png'));
		await finish(other);
	});

	test('a kept edit the editor cannot read is not said to be kept, and Edit opens the original', async () => {
		const page = await openProgram('gradecheck');
		await page.eval((key) => localStorage.setItem(key, '{not json'), keptKey('gradecheck'));
		await page.reload();
		await waitReads(page, 1);
		await page.until(() => document.querySelector('#source [data-line]'));
		await page.until(() => document.getElementById('edit-open').textContent === 'Edit');
		assert.equal(await page.eval(() => document.getElementById('edit-kept-note').hidden), true);
		await openEditor(page);
		assert.equal(await editorText(page), gradecheck);
		await finish(page);
	});

	test('an edit the tracer cannot follow waits for input in words, and runs', async () => {
		const page = await openProgram('gradecheck');
		await openEditor(page);
		await change(page, gradecheck, 'write_text("Pass ");', { text: 'goto pass;\npass:\n' });
		await page.press('Control+Enter');
		await page.until(() => /runs without its trace/.test(document.getElementById('edit-status').textContent), undefined, 60000);
		await waitReads(page, 1);
		// The status follows the read, in the page's next turn.
		await page.until(() => document.getElementById('status').textContent === 'Waiting for input');
		await page.type('40 1\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/Pass/);
		await finish(page);
	});

	test('an empty edit is an error, and nothing runs', async () => {
		const page = await openProgram('gradecheck');
		await openEditor(page);
		await page.focus('#edit-pane .cm-content');
		await page.press('Control+a');
		await page.press('Delete');
		assert.equal(await editorText(page), '');
		await page.press('Control+Enter');
		await page.until(() => document.querySelector('#edit-problems li[data-severity="error"]') !== null, undefined, 60000);
		assert.match(await page.text('#edit-problems'), /no main function/);
		assert.match(await page.text('#edit-status'), /^Not run/);
		assert.equal(await page.attr('#status', 'data-state'), 'waiting', 'the original still waits');
		await finish(page);
	});

	test('an if and its statement on one line: the line counts once for one run', async () => {
		const page = await openProgram('passmark');
		await openEditor(page);
		const passmark = source('passmark');
		// The cursor after the brace, then the line's end and its indent taken away.
		await change(page, passmark, 'if (grade >= 50) {', { offset: 'if (grade >= 50) '.length });
		await page.press('End');
		for (let i = 0; i < 3; i++) await page.press('Delete');
		const joined = passmark.replace('if (grade >= 50) {\n\t\twrite_text', 'if (grade >= 50) {write_text');
		assert.equal(await editorText(page), joined);
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('70\n');
		await waitExit(page);
		await page.until(() => document.getElementById('step-position').textContent !== '');
		assert.equal(await page.attr(lineElement(lineIn(joined, 'if (grade >= 50)')), 'data-runs'), '1');
		await finish(page);
	});

	test('a crash says at its step what happened, not what the step would have done', async () => {
		const page = await openCrashing();
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('70 1\n');
		assert.equal((await waitExit(page)).state, 'error');
		await page.until(() => document.getElementById('step-words').textContent !== '');
		assert.equal(await page.text('#step-words'), 'Crashed during write_integer(grade / (attempt - 1)): 70 / 0 divides by zero.');
		await finish(page);
	});

	test('a starter to write the program from', async () => {
		const page = await openProgram('passmark');
		await openEditor(page);
		await page.click('#edit-starter');
		assert.match(await editorText(page), /Your test of the grade goes here/);
		await runEdit(page);
		await waitReads(page, 1);
		await page.type('70\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen('student grade = 70\n successful = 0');
		await finish(page);
	});
});

// Check, and what it shows: the summary line, each failed case as the
// checker words it.
async function check(page, { keyboard = false } = {}) {
	if (keyboard) {
		await page.focus('#edit-check');
		await page.press('Enter');
	} else await page.click('#edit-check');
	await page.until(() => /^Checked|^Not checked/.test(document.getElementById('edit-status').textContent), undefined, 120000);
	return page.eval(() => ({
		status: document.getElementById('edit-status').textContent,
		shown: !document.getElementById('check-result').hidden,
		summary: document.getElementById('check-summary').textContent,
		verdict: document.getElementById('check-verdict').textContent,
		failed: [...document.querySelectorAll('#check-cases li[data-verdict="fail"]')].map((li) => ({
			name: li.dataset.case,
			text: li.querySelector('pre').textContent,
		})),
		passes: document.getElementById('check-passes').hidden ? '' : document.querySelector('#check-passes pre').textContent,
	}));
}

// The report the checker's verdicts give for `text` built as the page
// builds it, under Node (web/tests/check/words.test.mjs holds it to
// exercise-check's own).
async function checkerReport(program, text) {
	const [{ pageReport }, { compileProgram }, { loadToolchain }, { readRuntime }, { asyncify }] = await Promise.all([
		import('../check/node-runs.mjs'),
		import('../../compiler/compile.mjs'),
		import('../../compiler/clang.mjs'),
		import('../../site-build/modules.mjs'),
		import('../../compiler/asyncify.mjs'),
	]);
	const built = await compileProgram({
		toolchain: await loadToolchain(),
		runtime: readRuntime(process.env.RUNTIME_DIR),
		source: new TextEncoder().encode(text),
		program,
		shownPath: `programs/${program}/main.cpp`,
		asyncify,
	});
	assert.ok(built.ok);
	return pageReport(built.wasm, tableFile(program));
}

describe('check', skipped('check'), () => {
	test('Check on the original: every case of the table passes; the keyboard goes on from its result', async () => {
		const page = await openProgram('gradecheck');
		await openEditor(page);
		const result = await check(page, { keyboard: true });
		assert.equal(await page.eval(() => document.activeElement.id), 'check-title', 'the focus is on the result, not lost');
		const count = readTable(readFileSync(tableFile('gradecheck'))).cases.length;
		assert.equal(result.summary, `${count} passed, 0 failed`);
		assert.equal(result.status, `Checked: ${count} passed, 0 failed.`);
		assert.match(result.verdict, /Every case passes/);
		assert.deepEqual(result.failed, []);
		assert.equal(result.passes.split('\n').length, count);
		await finish(page);
	});

	test("Check on an edit: the failed cases with their input and first difference, in the checker's words", async () => {
		const page = await openEdited();
		const result = await check(page);
		const report = await checkerReport('gradecheck', edited);
		const lines = report.trimEnd().split('\n');
		assert.equal(result.summary, lines.at(-1));
		assert.match(result.summary, /^\d+ passed, [1-9]\d* failed$/);
		const below = result.failed.find((f) => f.name === 'grade_just_below');
		assert.ok(below, 'the grade of 59 fails now');
		assert.match(below.text, /^FAIL {2}grade_just_below: wrong output\n {4}(why: .*\n {4})?input: "59 1"\n {4}first difference at byte/);
		// Each failed case is shown as the checker's report has it.
		for (const { text } of result.failed) assert.ok(report.includes(`${text}\n`), text);
		assert.equal(result.failed.length + result.passes.split('\n').length, readTable(readFileSync(tableFile('gradecheck'))).cases.length);
		await page.eval(() => document.getElementById('check-result').scrollIntoView());
		await page.shot(join(shots, 'edit-check.png'));
		assert.deepEqual(await page.accessibility(), []);

		// A failed case's input runs at the terminal, traced.
		await page.eval(() => document.querySelector('#check-cases li[data-case="grade_just_below"] .check-run').click());
		await page.until(() => document.getElementById('code-title').textContent.endsWith('(edited)'), undefined, 60000);
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/good student/);
		assert.equal(await page.attr(lineElement(lineIn(edited, 'grade >= 50')), 'data-condition'), 'true');
		await finish(page);
	});

	test('Check on an edit that crashes in some cases: each case judged as a run of its own would be', async () => {
		// Check's cases share workers; a case after a crash is judged as
		// exercise-check judges it, each case in a process of its own.
		const page = await openCrashing();
		const result = await check(page);
		const report = await checkerReport('gradecheck', crashing);
		assert.equal(result.summary, report.trimEnd().split('\n').at(-1));
		assert.ok(
			result.failed.some((f) => /SIGFPE/.test(f.text)),
			'some cases crash',
		);
		assert.ok(result.passes !== '', 'and others pass after them');
		for (const { text } of result.failed) assert.ok(report.includes(`${text}\n`), text);
		await finish(page);
	});

	test('with a starter, Check says when the learner has it', async () => {
		const page = await openProgram('passmark');
		await openEditor(page);
		await page.click('#edit-starter');
		const starter = await editorText(page);
		const first = await check(page);
		assert.match(first.summary, /^\d+ passed, [1-9]\d* failed$/, 'the starter alone fails');
		await change(page, starter, '// Your test of the grade goes here.', {});
		await page.press('End');
		await page.type('\nif (grade >= 50) {\nwrite_text("Pass ");\nline_end();\n}\nsuccessful = true;');
		const result = await check(page);
		const count = readTable(readFileSync(tableFile('passmark'))).cases.length;
		assert.equal(result.summary, `${count} passed, 0 failed`);
		assert.match(result.verdict, /^You have it/);
		assert.deepEqual(result.failed, []);
		await page.eval(() => document.getElementById('check-result').scrollIntoView());
		await page.shot(join(shots, 'edit-check-starter.png'));
		// A change that does not compile: the verdict on the text before
		// does not stay beside the compiler's error.
		const written = await editorText(page);
		await change(page, written, 'successful = true;', { offset: 'successful = true'.length, remove: 1 });
		const broken = await check(page);
		assert.match(broken.status, /^Not checked: the compiler found an error/);
		assert.equal(broken.shown, false, 'no verdict of the text before');
		await finish(page);
	});
});
