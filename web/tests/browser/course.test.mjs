// A program over the standard library, written in the page's editor and run
// at its terminal, in a headless browser as a learner does it: the program
// put in the editor whole (as pasted), Ctrl-Enter, the prompts read off the
// terminal, the lines typed, Ctrl-D to end the input, and the run's end.
// PLAYGROUND_BROWSER is chromium (the default) or firefox.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, site, siteDir, waitExit, waitReads } from './browser.mjs';

const kind = process.env.PLAYGROUND_BROWSER ?? 'chromium';
process.env.PROGRAMS_DIR ??= siteDir;
const { lineOf } = await import('../engine/harness.mjs');
const program = (file) => readFileSync(new URL(`../course/programs/${file}`, import.meta.url), 'utf8');

let browser, server, url;
before(async () => {
	({ server, url } = await site());
	browser = await launch(kind);
});
after(async () => {
	await browser?.close();
	server?.close();
});

// Edit on one of ours, its text replaced by `source`, and Ctrl-Enter: the
// edit compiled and started.
async function runEdit(source) {
	const page = await browser.open(`${url}index.html#gradecheck`);
	await waitReads(page, 1);
	await page.click('#edit-open');
	await page.until(() => document.querySelector('#edit-pane .cm-content') !== null);
	await page.until(() => document.getElementById('edit-progress')?.closest('p').hidden === true, undefined, 120000);
	await page.focus('#edit-pane .cm-content');
	await page.press('Control+a');
	await page.insertText(source);
	await page.until((text) => [...document.querySelectorAll('#edit-pane .cm-line')].map((l) => l.textContent).join('\n') === text, source);
	await page.press('Control+Enter');
	await page.until(() => document.getElementById('code-title').textContent.endsWith('(edited)'), undefined, 120000);
	return page;
}

const waitingLine = (page) => page.eval(() => document.querySelector('#source [data-waiting]')?.dataset.line ?? null);

describe('a program over the standard library', () => {
	test('greeting: std::getline and std::cin >> at the terminal, each prompt on the screen before its read', async () => {
		const source = program('greeting.cpp');
		const page = await runEdit(source);
		await waitReads(page, 1);
		assert.equal(await page.screen(/What is your name\? $/), 'What is your name?');
		assert.equal(await page.attr('#status', 'data-state'), 'waiting');
		assert.equal(await waitingLine(page), String(lineOf(source, 'std::getline(std::cin, name);')));
		await page.type('Ada Lovelace\n');
		await waitReads(page, 2);
		assert.equal(await page.screen(/How old are you\?$/), 'What is your name? Ada Lovelace\nHow old are you?');
		assert.equal(await waitingLine(page), String(lineOf(source, 'std::cin >> age;')));
		await page.type('36\n');
		assert.equal((await waitExit(page)).status, '0');
		assert.equal(
			await page.screen(/Next year/),
			'What is your name? Ada Lovelace\nHow old are you? 36\nHello, Ada Lovelace! Next year you will be 37.',
		);
		assert.deepEqual(page.problems, []);
		await page.close();
	});

	test('total: while (std::cin >> number) ends at Ctrl-D', async () => {
		const source = program('total.cpp');
		const page = await runEdit(source);
		await waitReads(page, 1);
		await page.type('3\n4\n');
		await waitReads(page, 3);
		assert.equal(await page.attr('#status', 'data-state'), 'waiting');
		await page.type('\x04');
		assert.equal((await waitExit(page)).status, '0');
		assert.match(await page.screen(/total 7/), /Ctrl-D:\n3\n4\n.*2 numbers, total 7$/s);
		assert.equal(await page.attr(`#source [data-line="${lineOf(source, 'total += number;')}"]`, 'data-runs'), '2');
		assert.deepEqual(page.problems, []);
		await page.close();
	});

	test("factorial: the recursion's lines light with their counts", async () => {
		const source = program('factorial.cpp');
		const page = await runEdit(source);
		await waitReads(page, 1);
		await page.type('5\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/5! = 120/);
		const runs = (text) => page.attr(`#source [data-line="${lineOf(source, text)}"]`, 'data-runs');
		assert.equal(await runs('if (n <= 1)'), '5');
		assert.equal(await runs('return n * factorial(n - 1);'), '4');
		assert.equal(await runs('return 1;'), '1');
		// Two steps back from the end, the deepest call's return: every call
		// in sight, innermost first, and what it returned.
		const click = (name) =>
			page.eval((label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label).click(), name);
		const frames = () => page.all('#values tbody', (bodies) => bodies.map((b) => b.dataset.frame));
		const heading = () => page.text('#values tbody tr.frame th');
		await click('‹ Back');
		await click('‹ Back');
		await page.until(() => document.getElementById('step-words').textContent.includes('returned'));
		assert.equal(await page.text('#step-words'), 'return 1: factorial returned 1.');
		assert.deepEqual(await frames(), ['factorial', 'factorial', 'factorial', 'factorial', 'factorial', 'main']);
		assert.equal(await heading(), 'factorial(n = 1), called from factorial');
		// Into the first call from main, and out of it: main's next line.
		await page.eval(
			(line) => {
				document.getElementById('run-to-line').value = String(line);
				document.getElementById('run-to-go').click();
			},
			lineOf(source, 'int result = factorial(n);'),
		);
		await page.until(() => document.querySelectorAll('#values tbody').length === 1);
		await click('Step into');
		await page.until(() => document.querySelectorAll('#values tbody').length === 2);
		assert.equal(await heading(), 'factorial(n = 5), called from main');
		await click('Step out');
		await page.until(() => document.querySelectorAll('#values tbody').length === 1);
		assert.match(await page.text('#step-position'), new RegExp(`line ${lineOf(source, 'std::cout << n << "! = "')}$`));
		assert.deepEqual(page.problems, []);
		await page.close();
	});

	test('values: each as it reads, a container in part until the rest is asked for', async () => {
		const page = await runEdit(program('values.cpp'));
		assert.equal((await waitExit(page)).status, '0');
		const cell = (name) =>
			page.eval((name) => {
				const row = [...document.querySelectorAll('#values tbody[data-frame="main"] tr')].find((r) => r.cells[0].textContent === name);
				return row.cells[row.cells.length - 1].textContent;
			}, name);
		assert.equal(await cell('name'), '"Ada \\"the first\\""');
		assert.equal(await cell('where'), '{x: 3, y: 2.5}');
		assert.equal(await cell('second'), '→ 85');
		assert.equal(await cell('squares'), '{1, 4, 9, 16, 25, 36, 49, 64, 81, 100, … 2 more} (12 elements) Show all');
		await page.eval(() => [...document.querySelectorAll('#values button')].find((b) => b.textContent === 'Show all').click());
		await page.until(() => document.querySelector('#values button')?.textContent === 'Show fewer');
		assert.equal(await cell('squares'), '{1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144} (12 elements) Show fewer');
		assert.deepEqual(page.problems, []);
		await page.close();
	});

	test('month: .at() past the end ends the run with the exception in words', async () => {
		const page = await runEdit(program('month.cpp'));
		await waitReads(page, 1);
		await page.type('13\n');
		const end = await waitExit(page);
		assert.equal(end.state, 'error');
		assert.match(end.text, /std::out_of_range: array::at/);
		await page.close();
	});

	test('an index outside an array: the run stops at its line, which says what happened', async () => {
		const source = program('fault_index.cpp');
		const page = await runEdit(source);
		await waitReads(page, 1);
		await page.type('5\n');
		const end = await waitExit(page);
		const sentence = 'index 5 is outside a, which has 3 elements: a[0] to a[2]';
		assert.deepEqual([end.state, end.text], ['error', `Error: ${sentence}`]);
		await page.until(() => document.getElementById('step-words').textContent !== '');
		assert.equal(await page.text('#step-words'), `Crashed during std::cout << "a[" << i << "] is " << a[i] << '\\n': ${sentence}.`);
		const line = String(lineOf(source, 'std::cout << "a["'));
		assert.equal(
			await page.eval(() => document.querySelector('#source [aria-current="step"]')?.closest('[data-line]')?.dataset.line),
			line,
		);
		assert.deepEqual(page.problems, []);
		await page.close();
	});

	test('forms_range: a range-for line counts each pass and its last check, and says which element it took', async () => {
		const source = program('forms_range.cpp');
		const page = await runEdit(source);
		await waitReads(page, 1);
		await page.type('Hello\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/2 vowels/);
		const runs = (text) => page.attr(`#source [data-line="${lineOf(source, text)}"]`, 'data-runs');
		assert.equal(await runs('for (int mark : marks) {'), '6');
		// Left by a break: no last check.
		assert.equal(await runs('for (int mark : marks)#2'), '3');
		assert.equal(await runs('for (char letter : word)'), '6');
		await page.click('#step-first');
		await page.click('#run-to-line');
		await page.type(String(lineOf(source, 'for (char letter : word)')));
		await page.press('Enter');
		await page.until(() => document.getElementById('step-words').textContent.startsWith('Took'));
		assert.equal(await page.text('#step-words'), "Took the 1st element of word: letter is 'H', and pass 1 runs.");
		assert.deepEqual(page.problems, []);
		await page.close();
	});
});
