// The playground in a headless browser, used as a person uses it: keys typed
// at the terminal, buttons clicked, the screen and the panes read through
// the page's contract (data-line, data-runs, data-condition,
// aria-current="step", #source, #values, #status) and the link format.
// PLAYGROUND_BROWSER is chromium (the default) or firefox; PLAYGROUND_GROUP
// picks one group of tests (a program's name, "page" or "offline").
// Dialogues come from the programs' tables, lines are found by their text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DESKTOP, PHONE, launch, site, siteDir, waitExit, waitReads } from './browser.mjs';
import { serve } from '../../serve.mjs';
import { pageFiles, siteFiles, writeServiceWorker } from '../../site-build/offline.mjs';
import { programFolders } from '../../site-build/programs.mjs';
import { readTable } from '../../site-build/tables.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..', '..');
const kind = process.env.PLAYGROUND_BROWSER ?? 'chromium';
const shots = join(resolve(process.env.SCREENSHOT_DIR ?? join(siteDir, '..', 'screenshots')), kind);
const group = process.env.PLAYGROUND_GROUP;
// The engine's own run of a module, as the tests of the engine drive it.
process.env.PROGRAMS_DIR ??= join(siteDir, 'engine');
const engine = await import('../engine/harness.mjs');

const PROGRAMS = programFolders(root).map((p) => p.name);
const table = (program) => readTable(readFileSync(join(root, 'programs', program, 'dialogues.json')));
const source = (program) => readFileSync(join(root, 'programs', program, 'main.cpp'), 'utf8');
const lineOf = (program, key) => engine.lineOf(source(program), key);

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

async function openProgram(program, options) {
	const page = await browser.open(`${url}index.html#${program}`, options);
	await waitReads(page, 1);
	// The source is laid out once the terminal shows the run's beginning.
	await page.until(() => document.querySelector('#source [data-line]'));
	return page;
}

// The count of every line that has run, as the source pane shows it.
async function lineRuns(page) {
	const pairs = await page.all('#source [data-runs]', (lines) => lines.map((l) => [Number(l.dataset.line), Number(l.dataset.runs)]));
	return new Map(pairs);
}

async function values(page) {
	return Object.fromEntries(
		await page.all('#values tbody tr', (rows) => rows.map((r) => [r.cells[0].textContent, r.cells[2].dataset.text])),
	);
}

const lineElement = (line) => `#source [data-line="${line}"]`;

// The terminal shows `expected` (a string, or a RegExp to match), once
// it has drawn what the program wrote.
async function assertScreen(page, expected, message) {
	const shown = await page.screen(expected);
	if (expected instanceof RegExp) assert.match(shown, expected, message);
	else assert.equal(shown, expected, message);
}

async function finish(page, origin = url) {
	assert.deepEqual(page.problems, []);
	assert.deepEqual(
		page.requests.filter((address) => !address.startsWith(origin) && !address.startsWith('data:')),
		[],
		'nothing from elsewhere',
	);
	assert.ok(
		page.requests.some((address) => address.endsWith('.wasm')),
		'requests are seen',
	);
	await page.close();
}

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// ---- dialogues from the tables ----------------------------------------------

// What is typed for each turn of a case: its lines one by one (a last line
// without a newline sent by Ctrl-D), then Ctrl-D for each read after them.
function turnKeys(input, turns) {
	const lines = input.match(/[^\n]*\n|[^\n]+$/g) ?? [];
	return turns.map((_, i) => (i < lines.length ? (lines[i].endsWith('\n') ? lines[i] : `${lines[i]}\x04`) : '\x04'));
}

// The terminal's rows, as a Linux terminal shows the case typed: the output
// with the echo of each line where its turn came, each row of at most 80
// columns; `rows` of them, the last.
function typedScreen(c, rows) {
	const output = c.output;
	const input = c.input;
	const lines = input.match(/[^\n]*\n|[^\n]+$/g) ?? [];
	let text = '';
	let at = 0;
	c.turns.forEach((offset, i) => {
		text += output.slice(at, offset) + (lines[i] ?? '');
		at = offset;
	});
	text += output.slice(at);
	const shown = new TextDecoder().decode(Uint8Array.from(text, (ch) => ch.codePointAt(0)));
	const all = shown.split('\n').flatMap((line) => line.match(/.{1,80}/gu) ?? ['']);
	return all
		.slice(-rows)
		.map((r) => r.trimEnd())
		.join('\n')
		.replace(/\n+$/, '');
}

// The rows an 80-column terminal shows for output written redirected.
function redirectedScreen(text, rows) {
	return typedScreen({ output: text, input: '', turns: [] }, rows);
}

// Cases a person can type key by key: printable text, blanks and newlines.
const typeable = (c) => /^[\x20-\x7e\n]*$/.test(c.input);
const examples = (program) => table(program).cases.filter((c) => c.example === true);

// Line counts the engine gives the same input, redirected, in Node.
async function engineLines(program, input) {
	const meta = engine.metadata(program);
	const result = await engine.run(program, { input: engine.bytes(input) });
	return new Map(Object.entries(engine.lineCounts(meta, result.counts)).map(([line, n]) => [Number(line), n]));
}

const terminalRows = (page) => page.eval(() => document.querySelectorAll('#terminal .xterm-rows > div').length);

for (const program of PROGRAMS) {
	describe(program, { skip: group !== undefined && group !== program }, () => {
		test("each example typed at the terminal: the bytes, the status, every line's count", async () => {
			const page = await openProgram(program);
			assert.match(await page.text('#source'), /int main\(\)/);
			const cases = examples(program).filter(typeable);
			assert.ok(cases.length > 0);
			for (const [n, c] of cases.entries()) {
				if (n > 0) {
					await page.click('#again');
					await waitReads(page, 1);
				}
				const keys = turnKeys(c.input, c.turns);
				for (const [i, typed] of keys.entries()) {
					await waitReads(page, i + 1);
					await page.type(typed);
				}
				const end = await waitExit(page);
				assert.deepEqual(end, { state: 'exited', status: String(c.status ?? 0), text: `Exit status ${c.status ?? 0}` }, c.name);
				await assertScreen(page, typedScreen(c, await terminalRows(page)), c.name);
				await page.until(() => document.getElementById('step-position').textContent !== '');
				assert.deepEqual(await lineRuns(page), await engineLines(program, c.input), `${c.name}: the lines lit and their counts`);
			}
			await finish(page);
		});

		test('each example, one click, redirected', async () => {
			const page = await openProgram(program);
			const names = await page.all('#example-list button', (buttons) => buttons.map((b) => b.textContent));
			assert.deepEqual(
				names,
				examples(program).map((c) => c.name.replaceAll('_', ' ')),
			);
			for (const [i, c] of examples(program).entries()) {
				await page.click(`#example-list li:nth-child(${i + 1}) button`);
				await page.until(() => document.querySelector('#paste').open);
				const text = new TextDecoder().decode(Uint8Array.from(c.input, (ch) => ch.codePointAt(0)));
				assert.equal(await page.eval(() => document.getElementById('input').value), text, `${c.name}: the input box holds the example`);
				const end = await waitExit(page);
				assert.equal(end.status, String(c.status ?? 0), c.name);
				await assertScreen(page, redirectedScreen(c.output, await terminalRows(page)), c.name);
			}
			await finish(page);
		});

		test('light and dark, waiting and after a run: no serious finding of axe-core; the panes in the first screen; screenshots', async () => {
			const [first] = examples(program).filter(typeable);
			for (const dark of [false, true]) {
				const scheme = dark ? 'dark' : 'light';
				const page = await openProgram(program, { dark });
				assert.deepEqual(await page.accessibility(), [], `${scheme}, waiting`);
				// The source, and the values table down to its first local's row.
				const [source, firstValue] = await page.eval(() => [
					document.getElementById('source').getBoundingClientRect().top,
					document.querySelector('#values tbody tr').getBoundingClientRect().bottom,
				]);
				assert.ok(source < DESKTOP.height, `#source starts at ${source} px`);
				assert.ok(firstValue <= DESKTOP.height, `the first value's row ends at ${firstValue} px`);
				for (const [i, typed] of turnKeys(first.input, first.turns).entries()) {
					await waitReads(page, i + 1);
					await page.type(typed);
				}
				await waitExit(page);
				await page.until(() => document.getElementById('step-words').textContent !== '');
				assert.deepEqual(await page.accessibility(), [], `${scheme}, after the run`);
				await page.shot(join(shots, `${program}-${scheme}-1366x768.png`));
				// A step back: the screen of that step, in place of the terminal.
				await page.click('#step-back');
				await page.until(() => !document.getElementById('screen-at-step').hidden);
				assert.deepEqual(await page.accessibility(), [], `${scheme}, a step back`);
				await page.close();

				// The phone's screenshots once, from Chromium: in Firefox a dark page
				// takes a browser of its own, which CI's time is better spent on.
				if (kind !== 'chromium') continue;
				const phone = await openProgram(program, { dark, viewport: PHONE });
				await phone.shot(join(shots, `${program}-${scheme}-390x844.png`));
				await phone.close();
			}
		});
	});
}

// ---- the page: why the run went where it went -----------------------------

const typedRun = async (program, keys, options) => {
	const page = await openProgram(program, options);
	for (const [i, typed] of keys.entries()) {
		await waitReads(page, i + 1);
		await page.type(typed);
	}
	await waitExit(page);
	await page.until(() => document.getElementById('step-words').textContent !== '');
	return page;
};

const testNote = (page, line) =>
	page.eval((s) => {
		const element = document.querySelector(s);
		return { condition: element.dataset.condition ?? null, note: element.querySelector('.test')?.textContent ?? null };
	}, lineElement(line));

describe('page', { skip: group !== undefined && group !== 'page' }, () => {
	test('the list of programs opens each one by its fragment, grouped as their folders say', async () => {
		// A fragment that names no program shows the list.
		const page = await browser.open(`${url}index.html#nosuch`);
		await page.until(() => !document.getElementById('index').hidden);
		// Each group once, in the order of its first program; within it the
		// course's order.
		const folders = programFolders(root);
		const groups = [...new Set(folders.map((p) => p.group))];
		assert.deepEqual(await page.all('#program-index h3', (headings) => headings.map((h) => h.textContent)), groups);
		const names = await page.all('#program-index dt a', (links) => links.map((a) => a.textContent));
		assert.deepEqual(
			names,
			groups.flatMap((group) => folders.filter((p) => p.group === group).map((p) => p.name)),
		);
		const about = JSON.parse(readFileSync(join(root, 'programs', PROGRAMS[0], 'about.json'), 'utf8'));
		assert.equal(await page.text('#program-index dt'), `${PROGRAMS[0]} — ${about.structure}`);
		await page.click('#program-index a[href="#shapecalc"]');
		await waitReads(page, 1);
		await assertScreen(page, ' enter geometric shape type');
		const read = lineOf('shapecalc', 'read_raw_character');
		assert.equal(await page.text('#status'), `Waiting for input (the read on line ${read})`);
		await page.until((s) => document.querySelector(s)?.dataset.waiting !== undefined, lineElement(read));
		// Another program while this one waits: a new run, a clean screen.
		await page.click('nav a[href="#countup"]');
		await page.until(() => document.title.startsWith('countup'));
		await waitReads(page, 1);
		await assertScreen(page, '');
		await page.until(
			(s) => document.querySelector(s)?.dataset.waiting !== undefined,
			lineElement(lineOf('countup', 'read_integer(limit)')),
		);
		await finish(page);
	});

	test('the licence notices of all the site ships are linked from the page', async () => {
		const page = await openProgram('passmark');
		const notices = await page.eval(async () =>
			Promise.all(
				[...document.querySelectorAll('footer a')].map(async (a) => {
					const response = await fetch(a.href);
					return { href: a.getAttribute('href'), ok: response.ok, text: await response.text() };
				}),
			),
		);
		assert.deepEqual(
			notices.map((n) => [n.href, n.ok]),
			[
				['vendor/xterm.LICENSE.txt', true],
				['toolchain/editor-NOTICES.txt', true],
				['toolchain/NOTICES.txt', true],
			],
		);
		const [xterm, editor, toolchain] = notices.map((n) => n.text);
		assert.match(xterm, /xterm\.js authors/);
		assert.match(editor, /@codemirror\/view/);
		for (const part of [/^LLVM$/m, /^wasi-libc$/m, /^binaryen /m, /^YoWASP$/m]) assert.match(toolchain, part);
		await finish(page);
	});

	test("each test's value on its line, with its parts and operands, and the part a short cut skipped", async () => {
		const test = lineOf('gradecheck', 'if (grade');
		let page = await typedRun('gradecheck', ['70 2\n']);
		assert.deepEqual(await testNote(page, test), { condition: 'false', note: 'false: 70 >= 60: true && 2 == 1: false' });
		assert.equal(await page.text('#step-words'), 'Reached the end of main: the run ends with exit status 0.');
		await finish(page);
		page = await typedRun('gradecheck', ['40 1\n']);
		assert.deepEqual(await testNote(page, test), { condition: 'false', note: 'false: 40 >= 60: false && attempt == 1: not evaluated' });
		await finish(page);
		// A chain: each test reached shows its own value.
		page = await typedRun('shapecalc', ['c\n', '5\n']);
		for (const [key, value] of [
			["if (shape == 's')", 'false'],
			["if (shape == 'r')", 'false'],
			["if (shape == 'c')", 'true'],
		])
			assert.equal((await testNote(page, lineOf('shapecalc', key))).condition, value, key);
		assert.equal((await testNote(page, lineOf('shapecalc', "if (shape == 't')"))).condition, null, 'not reached');
		await finish(page);
	});

	test('a switch lights the label it chose, with its count, and no other', async () => {
		const page = await typedRun('arithcalc', ['/\n', '7 2\n']);
		const runs = await lineRuns(page);
		assert.equal(runs.get(lineOf('arithcalc', "case '/'")), 1);
		for (const key of ["case '*'", "case '+'", "case '-'", 'default:']) assert.equal(runs.has(lineOf('arithcalc', key)), false, key);
		await page.press('Escape');
		await page.focus('#source');
		// Back from main's return to the label: the break, the line end, the
		// quotient, the if, and the label.
		for (let i = 0; i < 5; i++) await page.press('ArrowLeft');
		await page.until(
			(line) => document.querySelector('[aria-current="step"]')?.dataset.line === String(line),
			lineOf('arithcalc', "case '/'"),
		);
		assert.equal(await page.text('#step-words'), "case '/': the label chosen; the statements under it run.");
		await page.press('ArrowLeft');
		assert.equal(await page.text('#step-words'), "Chose by operation, which is '/': the switch jumps to case '/'.");
		// Its line says the value it chose by.
		assert.equal(await page.text(`#source [data-line="${lineOf('arithcalc', 'switch (')}"] .test`), "operation is '/'");
		await finish(page);
	});

	test('the screen as it stood at the step shown, the bytes it wrote marked, each line leading to its step', async () => {
		const page = await typedRun('countup', ['3\n']);
		const writeInteger = lineOf('countup', 'write_integer');
		// From the first step on to write_integer, which writes "  1", then
		// its next run, which writes "  2".
		await page.click('#step-first');
		await page.click('#run-to-line');
		await page.type(String(writeInteger));
		await page.press('Enter');
		await page.until(() => !document.getElementById('screen-at-step').hidden);
		assert.equal(await page.text('#step-words'), 'Wrote "  1".');
		await page.click('#line-next');
		await page.until(() => document.getElementById('step-words').textContent === 'Wrote "  2".');
		const rows = () => page.all('#screen-at-step .row', (all) => all.map((r) => r.textContent.trimEnd()));
		assert.deepEqual(
			(await rows()).filter((r) => r.trim()),
			['3', 'counter =   1', 'counter =   2'],
		);
		assert.deepEqual(await page.all('#screen-at-step mark', (marks) => marks.map((m) => m.textContent)), ['  2']);
		assert.equal(await page.eval(() => getComputedStyle(document.getElementById('terminal')).visibility), 'hidden');
		// The first output line leads to the step that wrote its first byte.
		await page.click('#screen-at-step .row:nth-child(2)');
		await page.until(() => document.getElementById('step-words').textContent === 'Wrote "counter = ".');
		const first = await page.text('#step-position');
		// And by the keys: the line below, then Enter.
		await page.focus('#screen-at-step');
		await page.press('ArrowUp');
		await page.press('ArrowUp');
		await page.press('Enter');
		await page.until((first) => document.getElementById('step-position').textContent !== first, first);
		assert.match(await page.text('#step-words'), /^Read 3 into limit/);
		// The latest step is the live terminal again.
		await page.click('#step-last');
		await page.until(() => document.getElementById('screen-at-step').hidden);
		assert.equal(await page.eval(() => getComputedStyle(document.getElementById('terminal')).visibility), 'visible');
		// Its rows lead to their steps too, once the run is over: the third,
		// "counter =   2", to the write of its first byte.
		const box = await page.eval(() => {
			const rows = document.querySelector('#terminal .xterm-rows').getBoundingClientRect();
			const height = rows.height / document.querySelectorAll('#terminal .xterm-rows > div').length;
			return { x: rows.left + 20, y: rows.top + height * 2.5 };
		});
		await page.page.mouse.click(box.x, box.y);
		await page.until(() => !document.getElementById('screen-at-step').hidden);
		assert.equal(await page.text('#step-words'), 'Wrote "counter = ".');
		assert.deepEqual(await page.all('#screen-at-step mark', (marks) => marks.map((m) => m.textContent)), ['counter = ']);
		await finish(page);
	});

	test('a step in words, in a polite live region; the legend; types as the source names them', async () => {
		const page = await typedRun('shapecalc', ['c\n', '5\n']);
		assert.equal(await page.attr('#step-words', 'aria-live'), 'polite');
		const said = [];
		await page.click('#step-first');
		for (let i = 0; i < 40; i++) {
			said.push(await page.text('#step-words'));
			if (await page.eval(() => document.getElementById('step-forward').disabled)) break;
			await page.click('#step-forward');
		}
		for (const sentence of [
			"Declared shape (char) as '\\0'.",
			"Read 'c' into shape.",
			'Wrote "c".',
			"Tested shape == 's': 'c' is not 's', so the test is false and the next else if is tested.",
			"Tested shape == 'c': 'c' is 'c', so the test is true and its block runs.",
			'Read 5 into radius.',
			'Wrote " circle area           = ".',
			'Wrote "78.5".',
			'Ended the line: wrote "\\n" and sent the output to the screen.',
		])
			assert.ok(said.includes(sentence), `${sentence} in ${JSON.stringify(said)}`);
		assert.match(await page.text('#legend'), /×3.*the step shown.*waiting for input.*true.*false.*not declared yet/s);
		assert.deepEqual(await page.all('#values tbody tr', (rows) => rows.map((r) => r.cells[1].textContent)), [
			'char',
			'std::int32_t',
			'std::int32_t',
			'std::int32_t',
			'std::int32_t',
			'std::int32_t',
			'std::int32_t',
		]);
		assert.match(await page.text('#values caption'), /^Values after step \d+$/);
		await finish(page);
	});

	test('a loop: its pass count and the sentence of its last test', async () => {
		const page = await typedRun('factable', ['1 2 3 4 5 6 7 8 9 10\n']);
		const loop = lineOf('factable', 'for (iteration');
		assert.deepEqual(await testNote(page, loop), { condition: 'false', note: 'test 11 false: 10 < 10: false' });
		await page.click('#step-back');
		await page.until(() => /^Tested iteration < 10 for the 11th time/.test(document.getElementById('step-words').textContent));
		assert.equal(
			await page.text('#step-words'),
			'Tested iteration < 10 for the 11th time: 10 is not less than 10, so the test is false and the loop ends.',
		);
		await finish(page);
	});

	test('the slider, the previous and next run of a line, on to a line', async () => {
		const page = await typedRun('countup', ['3\n']);
		const position = async () => Number(/^Step (\d+)/.exec(await page.text('#step-position'))[1]);
		const total = await position();
		await page.eval(() => {
			const slider = document.getElementById('step-slider');
			slider.value = '4';
			slider.dispatchEvent(new Event('input', { bubbles: true }));
		});
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 4 of'));
		const test = lineOf('countup', 'while (');
		assert.equal(await page.attr('[aria-current="step"]', 'data-line'), String(test));
		await page.click('#line-next');
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 10 of'));
		await page.click('#line-previous');
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 4 of'));
		// A click on a line's number runs on to that line.
		await page.click(`${lineElement(lineOf('countup', 'bare_newline'))} .number`);
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 9 of'));
		assert.equal(total, 23);
		await finish(page);
	});

	test('a link to a moment: input and step open the run there; the page gives the link of the step shown', async () => {
		const page = await browser.open(`${url}index.html#countup?input=3%0A&step=5`);
		await waitExit(page);
		await page.until(() => document.getElementById('step-position').textContent.startsWith('Step 5 of 23'));
		assert.equal(await page.attr('[aria-current="step"]', 'data-line'), String(lineOf('countup', 'counter = counter + 1')));
		// Redirected: no echo, so the screen shows the output up to there.
		await page.click('#step-forward');
		await page.click('#copy-link');
		await page.until(() => !document.getElementById('link-text').hidden);
		const link = await page.eval(() => document.getElementById('link-text').value);
		assert.equal(link, `${url}index.html#countup?input=3%0A&step=6`);
		if (kind === 'chromium') assert.equal(await page.eval(() => navigator.clipboard.readText()), link);
		// Any bytes survive the link.
		await page.goto(`${url}index.html#passmark?input=7%FF0`);
		await waitExit(page);
		await assertScreen(page, 'student grade =  successful = 1');
		await finish(page);
	});

	test("switching programs while countup streams: each run's output reaches only its own terminal", async () => {
		const page = await openProgram('quadcalc');
		const stream = async () => {
			await page.click('nav a[href="#countup"]');
			await page.until(() => document.title.startsWith('countup'));
			await waitReads(page, 1);
			await page.type('2147483647\n');
			await page.until(() => /counter = +\d+/.test(document.querySelector('#terminal .xterm-rows').textContent.replaceAll('\u00a0', ' ')));
		};
		const quadcalcAlone = async (how) => {
			await page.until(() => document.title.startsWith('quadcalc'));
			await waitReads(page, 1);
			await pause(300);
			assert.equal(await page.screen(), ' enter geometric shape type', `${how}: nothing of countup's`);
		};
		for (let round = 0; round < 2; round++) {
			await stream();
			await page.click('nav a[href="#quadcalc"]');
			await quadcalcAlone('a program link');
			await stream();
			await page.eval(() => history.back());
			await quadcalcAlone('Back');
			await stream();
			await page.click('#example-list li:nth-child(1) button');
			await waitExit(page);
			await pause(300);
			assert.equal(await page.screen(), 'counter =   1\ncounter =   2\ncounter =   3', 'an example: its output alone');
			await page.click('nav a[href="#quadcalc"]');
			await quadcalcAlone('a program link after an example');
		}
		await finish(page);
	});

	test('paste: Ctrl-V and Shift-Insert paste and type no ^V', async () => {
		const page = await openProgram('passmark');
		const clipboard = (text) => page.eval((t) => navigator.clipboard.writeText(t), text);
		await clipboard('7');
		await page.press('Control+v');
		await clipboard('0');
		await page.press('Shift+Insert');
		await page.press('Enter');
		await waitExit(page);
		await assertScreen(page, 'student grade = 70\nPass\n successful = 1');
		assert.match(await page.text('.hint'), /Ctrl-V or Shift-Insert pastes/);
		await finish(page);
	});

	test('text with no key event reaches the program, the screen-reader setting on or off', async () => {
		for (const reader of [true, false]) {
			const page = await openProgram('quadcalc');
			if ((await page.eval(() => document.getElementById('screen-reader').checked)) !== reader) await page.click('#screen-reader');
			await page.eval(() => document.querySelector('#terminal textarea').focus());
			await page.insertText('s');
			await page.press('Enter');
			await waitReads(page, 2);
			await page.insertText('5');
			await page.press('Enter');
			await waitExit(page);
			await assertScreen(
				page,
				' enter geometric shape type\ns\ns\nenter square side 5\n square perimeter = 20\n square area      = 25',
				`screen reader ${reader}`,
			);
			await finish(page);
		}
	});

	test('buttons for a touch screen: End input (Ctrl-D) and Stop (Ctrl-C); every control 44 px tall at least', async () => {
		const page = await openProgram('factable', { viewport: PHONE });
		await page.type('5\n');
		await waitReads(page, 2);
		await page.click('#end-input');
		assert.equal((await waitExit(page)).status, '0');
		const small = await page.eval(() =>
			[...document.querySelectorAll('button, input, summary, select, nav a')]
				.filter((e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden')
				// A checkbox's target is its label.
				.map((e) => [e.id || e.textContent.trim(), (e.type === 'checkbox' ? e.closest('label') : e).getBoundingClientRect().height])
				.filter(([, height]) => height < 44),
		);
		assert.deepEqual(small, []);
		await page.click('#again');
		await waitReads(page, 1);
		await page.click('#stop');
		assert.equal((await waitExit(page)).text, 'Stopped (Ctrl-C)');
		await finish(page);
	});

	test('on a phone: the 80 columns scroll into view, the source is further down, the dialogue stays', async () => {
		const page = await openProgram('shapecalc', { viewport: PHONE });
		const [wide, box] = await page.eval(() => {
			const screen = document.querySelector('.screen');
			return [screen.scrollWidth > screen.clientWidth, screen.getBoundingClientRect().width];
		});
		assert.ok(wide && box <= 390, 'the terminal is wider than the phone, in a box that is not');
		await page.type('c\n');
		await waitReads(page, 2);
		const right = await page.eval(() => {
			const screen = document.querySelector('.screen');
			screen.scrollLeft = screen.scrollWidth;
			return screen.scrollLeft > 0;
		});
		assert.ok(right, 'the far columns can be reached');
		await page.eval(() => document.getElementById('source').scrollIntoView());
		assert.ok(await page.eval(() => document.getElementById('source').getBoundingClientRect().top < innerHeight));
		await page.eval(() => document.querySelector('.screen').scrollIntoView());
		await page.focus('#terminal textarea');
		await page.type('5\n');
		await waitExit(page);
		await assertScreen(
			page,
			' enter geometric shape type\nc\nc\nenter circle radius : 5\n circle perimeter  = 31.4\n circle area           = 78.5',
		);
		await finish(page);
	});

	test('Tab into the terminal from the program links moves on with the next Tab', async () => {
		const page = await openProgram('passmark');
		const focused = () =>
			page.eval(() =>
				document.activeElement.closest('#terminal') ? 'terminal' : document.activeElement.id || document.activeElement.textContent,
			);
		await page.focus('nav a[href="#countup"]');
		let reached = false;
		for (let i = 0; i < 10 && !reached; i++) {
			await page.press('Tab');
			reached = (await focused()) === 'terminal';
		}
		assert.ok(reached, 'Tab reaches the terminal');
		await page.press('Tab');
		assert.notEqual(await focused(), 'terminal', 'the next Tab leaves it');
		// Nothing was typed: the program still waits with an empty line.
		await page.focus('#terminal textarea');
		await page.type('70\n');
		await waitExit(page);
		await assertScreen(page, 'student grade = 70\nPass\n successful = 1');
		await finish(page);
	});

	test('the gutter keeps its width for any count; a long line wraps under its own code', async () => {
		const page = await openProgram('countup', { viewport: { width: 700, height: 800 } });
		await page.type('20000\n');
		await waitExit(page);
		await page.until(() => document.querySelectorAll('#source [data-runs]').length > 5);
		const lefts = await page.all('#source .line .code', (codes) => [
			...new Set(
				codes.map(
					(c) =>
						c.getBoundingClientRect().left -
						c.closest('.line').getBoundingClientRect().left -
						c.previousElementSibling.getBoundingClientRect().width,
				),
			),
		]);
		assert.equal(lefts.length, 1, `every line's code starts after the same gutter: ${lefts}`);
		assert.match(await page.text(`${lineElement(lineOf('countup', 'write_integer'))} .count`), /^×20000$/);
		await page.close();

		const shapes = await openProgram('shapecalc', { viewport: { width: 480, height: 800 } });
		const long = lineOf('shapecalc', 'radius) * radius) * 3.14');
		const layout = await shapes.eval((s) => {
			const code = document.querySelector(`${s} .code`);
			const rects = [...code.getClientRects()];
			const range = document.createRange();
			range.selectNodeContents(code);
			const boxes = [...range.getClientRects()];
			return {
				left: code.getBoundingClientRect().left,
				textLeft: Math.min(...boxes.map((b) => b.left)),
				lines: new Set(boxes.map((b) => Math.round(b.top))).size,
				rects: rects.length,
			};
		}, lineElement(long));
		assert.ok(layout.lines > 1, 'the line wraps at this width');
		assert.ok(layout.textLeft >= layout.left - 1, 'no piece of it starts left of its code');
		const words = await shapes.eval((s) => {
			// Each name stays whole on one row.
			const code = document.querySelector(`${s} .code`);
			const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
			const split = [];
			for (let node; (node = walker.nextNode());)
				for (const match of node.data.matchAll(/[A-Za-z_]\w*/g)) {
					const range = document.createRange();
					range.setStart(node, match.index);
					range.setEnd(node, match.index + match[0].length);
					if (new Set([...range.getClientRects()].map((b) => Math.round(b.top))).size > 1) split.push(match[0]);
				}
			return split;
		}, lineElement(long));
		assert.deepEqual(words, []);
		await shapes.close();
	});

	test('keys typed while the program is busy are kept, in order', async () => {
		const page = await browser.open(`${url}index.html#factable`);
		await page.until(() => document.activeElement?.closest('#terminal'));
		await page.type('1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n');
		assert.equal((await waitExit(page)).status, '0');
		const factorials = [1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800];
		const lines = factorials.map((f, i) => `  factorial of ${i + 1} = ${String(f).padStart(10)}`);
		await assertScreen(page, new RegExp(lines.join('[^]*')));
		await finish(page);
	});

	test('countup to 2147483647 streams, Ctrl-C stops it at once, the page stays responsive', async () => {
		const page = await openProgram('countup');
		const write = lineElement(lineOf('countup', 'write_integer'));
		await page.type('2147483647\n');
		await page.until((s) => Number(document.querySelector(s).dataset.runs) > 20000, write);
		assert.match(await page.text(`${write} .count`), /^×[\d.]+k?$/);
		// Frames are still drawn while it streams.
		await page.eval(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
		await page.type('\x03');
		assert.equal((await waitExit(page)).text, 'Stopped (Ctrl-C)');
		await page.until(() => /\^C/.test(document.querySelector('#terminal .xterm-rows').textContent));
		const stopped = await lineRuns(page);
		await pause(300);
		assert.deepEqual(await lineRuns(page), stopped, 'nothing runs after Ctrl-C');
		const rows = (await page.screen()).split('\n');
		assert.match(rows.at(-2), /^counter = +\d+$/);
		// The steps can be walked after the stop.
		await page.click('#step-back');
		// Its trace so far is kept: the latest 100,000 steps the worker sent.
		const position = await page.text('#step-position');
		const said = /^Step ([\d,]+) of ([\d,]+)(?: \(steps ([\d,]+) to ([\d,]+) kept\))?, line \d+$/.exec(position);
		assert.ok(said, position);
		const [shown, total, from, to] = said.slice(1).map((text) => (text === undefined ? undefined : Number(text.replaceAll(',', ''))));
		const kept = from === undefined ? [1, total] : [from, to];
		assert.ok(kept[1] - kept[0] + 1 >= Math.min(100000, total) && shown === kept[1] - 1, position);
		await page.click('#again');
		await waitReads(page, 1);
		const read = lineOf('countup', 'read_integer(limit)');
		await page.until((s) => document.querySelector(s)?.dataset.waiting !== undefined, lineElement(read));
		assert.deepEqual(
			[...(await lineRuns(page)).keys()],
			[lineOf('countup', 'counter = 0'), lineOf('countup', 'limit = 0'), read],
			"only the new run's lines are lit",
		);
		await page.type('2\n');
		await waitExit(page);
		await assertScreen(page, '2\ncounter =   1\ncounter =   2');
		await finish(page);
	});

	test('stepping back and forth: counts and values follow the step shown', async () => {
		const page = await typedRun('countup', ['3\n']);
		await page.focus('#source');
		const position = async () => {
			const [, step, total] = /^Step ([\d,]+) of ([\d,]+)/.exec(await page.text('#step-position'));
			return [Number(step.replaceAll(',', '')), Number(total.replaceAll(',', ''))];
		};
		const [latest, total] = await position();
		assert.equal(latest, total);
		// Each step adds one run to one line, so at step k the counts add up
		// to k, and the line of the step shown is lit.
		for (let k = latest; k >= 1; k--) {
			await page.until((k) => document.getElementById('step-position').textContent.startsWith(`Step ${k} of`), k);
			const [sum, currentRuns] = await page.eval(() => [
				[...document.querySelectorAll('#source [data-runs]')].reduce((n, line) => n + Number(line.dataset.runs), 0),
				document.querySelector('#source [aria-current="step"]').dataset.runs,
			]);
			assert.equal(sum, k, `counts at step ${k}`);
			assert.ok(Number(currentRuns) > 0, `the line of step ${k} is lit`);
			await page.press('ArrowLeft');
		}
		assert.equal(await page.eval(() => document.getElementById('step-back').disabled), true);
		// After the first step, its declaration has made counter 0.
		assert.deepEqual(await values(page), { counter: '0', limit: '—' });
		await page.press('End');
		assert.deepEqual(await position(), [total, total]);
		await page.press('Home');
		await page.press('ArrowRight');
		assert.deepEqual(await position(), [2, total]);
		await finish(page);
	});

	test('stepping while the program waits, then typing goes on from the latest step', async () => {
		const page = await openProgram('quadcalc');
		const read = lineOf('quadcalc', 'read_raw_character');
		await page.until((s) => document.querySelector(s)?.dataset.waiting !== undefined, lineElement(read));
		await page.focus('#source');
		await page.press('Home');
		assert.match(await page.text('#step-position'), /^Step 1 of /);
		assert.equal((await lineRuns(page)).size, 1);
		assert.equal(await page.attr('#source [data-waiting]', 'data-line'), String(read), 'the waiting read stays marked');
		// The screen of step 1 is shown; the latest is the live terminal.
		assert.equal(await page.eval(() => document.getElementById('screen-at-step').hidden), false);
		await page.click('#step-last');
		await page.click('#terminal');
		await page.type('r\n');
		await waitReads(page, 2);
		const side1 = lineOf('quadcalc', 'read_integer(side1)');
		await page.until((s) => document.querySelector(s)?.dataset.waiting !== undefined, lineElement(side1));
		const runs = await lineRuns(page);
		assert.equal(runs.get(read), 1);
		assert.equal(runs.get(side1), 1);
		assert.equal(await page.text('#step-words'), 'Waiting for input: read_integer(side1) reads the next number into side1.');
		await finish(page);
	});

	test('keyboard alone: the terminal has the focus, Tab reaches Run again', async () => {
		const page = await openProgram('passmark');
		const focused = () => page.eval(() => (document.activeElement.closest('#terminal') ? 'terminal' : document.activeElement.id));
		assert.equal(await focused(), 'terminal');
		// While the program runs, Tab is typed; Escape first lets it move on.
		await page.press('Escape');
		await page.press('Tab');
		assert.equal(await focused(), 'stop');
		await page.press('Shift+Tab');
		assert.equal(await focused(), 'terminal');
		await page.type('5\t\b0\n');
		await waitExit(page);
		await assertScreen(page, 'student grade = 50\nPass\n successful = 1', 'the tab typed and taken back');
		await page.press('Tab');
		assert.equal(await focused(), 'again');
		await page.press('Enter');
		await waitReads(page, 1);
		assert.equal(await focused(), 'terminal');
		await page.type('10\n');
		await waitExit(page);
		await assertScreen(page, 'student grade = 10\n successful = 1');
		assert.equal(await page.eval(() => document.querySelectorAll('.xterm-accessibility-tree').length), 1, 'screen-reader mode is on');
		await finish(page);
	});

	test('pasted input runs redirected: no echo, bytes exact', async () => {
		const page = await openProgram('arithcalc');
		await page.click('#paste summary');
		await page.fill('#input', '+\n2147483647\n1\n');
		await page.click('#run-input');
		assert.equal((await waitExit(page)).status, '0');
		await assertScreen(page, '  enter the mathematical operation  :\n enter values now :\n-2147483648');
		await finish(page);
	});

	test('Ctrl-C while the program waits: the last step says the read was waiting, not what it read', async () => {
		const page = await openProgram('gradecheck');
		await page.type('\x03');
		assert.equal((await waitExit(page)).text, 'Stopped (Ctrl-C)');
		await page.until(() => document.getElementById('step-words').textContent !== '');
		assert.equal(await page.text('#step-words'), 'Stopped (Ctrl-C) while read_integer(grade) waited for input: grade is still 0.');
		assert.match(await page.text('#values caption'), /^Values as step \d+ began: the run ended during it$/);
		await finish(page);
	});

	test('Run to line, for a line whose steps are no longer kept: it says so, not that the line has not run', async () => {
		// 250,004 steps: more than twice the 100,000 kept, however they came.
		const page = await openProgram('countup');
		await page.type('50000\n');
		await waitExit(page);
		await page.until(() => document.getElementById('step-position').textContent !== '');
		const first = lineOf('countup', 'counter = 0');
		await page.click('#run-to-line');
		await page.type(String(first));
		await page.press('Enter');
		await page.until(() => document.getElementById('link-status').textContent !== '');
		assert.match(
			await page.text('#link-status'),
			new RegExp(`^Line ${first} ran, but none of its steps is kept: the page keeps the latest [\\d,]+ steps of a run\\.$`),
		);
		await page.eval(() => (document.getElementById('run-to-line').value = ''));
		await page.type('1');
		await page.press('Enter');
		await page.until(() => document.getElementById('link-status').textContent.startsWith('Line 1 '));
		assert.equal(await page.text('#link-status'), 'Line 1 has not run.');
		await finish(page);
	});

	test('on a phone, the line of the waiting read keeps its width: no name is cut', async () => {
		const page = await openProgram('gradecheck', { viewport: PHONE });
		const read = lineElement(lineOf('gradecheck', 'read_integer(grade)'));
		await page.until((s) => document.querySelector(s)?.dataset.waiting !== undefined, read);
		const rows = await page.eval((s) => {
			const code = document.querySelector(`${s} .code`);
			const range = document.createRange();
			range.selectNodeContents(code);
			// A break opportunity (<wbr>) has an empty box of its own, which
			// Firefox puts lower: only boxes of text count.
			const boxes = [...range.getClientRects()].filter((b) => b.width > 0);
			return new Set(boxes.map((b) => Math.round(b.top))).size;
		}, read);
		assert.equal(rows, 1, 'read_integer(grade); on one row');
		await page.eval((s) => document.querySelector(s).scrollIntoView(), read);
		await page.shot(join(shots, 'gradecheck-waiting-390x844.png'));
		await finish(page);
	});
});

// ---- offline ---------------------------------------------------------------

// The site is served by a server of the test's own, which it stops: offline
// means that no request reaches a server.
describe('offline', { skip: group !== undefined && group !== 'offline' }, () => {
	let dir, own;
	before(async () => {
		dir = mkdtempSync(join(tmpdir(), 'playground-site-'));
		cpSync(siteDir, dir, { recursive: true });
		own = await serve(dir);
	});
	after(() => {
		own?.server.close();
		rmSync(dir, { recursive: true, force: true });
	});
	const stop = () => {
		own.server.close();
		own.server.closeAllConnections();
	};
	// The service worker has cached the site and serves this page.
	const controlled = (page) => page.until(() => navigator.serviceWorker.controller !== null);
	const cacheNames = (page) => page.eval(() => caches.keys());
	const cacheName = (file) => JSON.parse(/const CACHE = ("[^"]*")/.exec(readFileSync(file, 'utf8'))[1]);

	test('once loaded, every program runs offline, after a reload too', async () => {
		const page = await browser.open(`${own.url}index.html#quadcalc`);
		await waitReads(page, 1);
		await controlled(page);
		assert.deepEqual(await cacheNames(page), [cacheName(join(dir, 'service-worker.js'))]);
		const cached = await page.eval(async () =>
			(await (await caches.open((await caches.keys())[0])).keys()).map((r) => new URL(r.url).pathname.slice(1)),
		);
		assert.deepEqual(
			cached.sort(),
			['', ...pageFiles(siteFiles(dir))].sort(),
			'every file of the page is kept (the compiler only once Edit fetches it)',
		);
		stop();
		await page.offline();

		// Another program than the one loaded: its worker, module and source.
		await page.eval(() => (location.hash = '#passmark'));
		await page.until(() => document.getElementById('code-title').textContent === 'programs/passmark/main.cpp');
		await waitReads(page, 1);
		await page.type('70\n');
		assert.deepEqual(await waitExit(page), { state: 'exited', status: '0', text: 'Exit status 0' });
		await assertScreen(page, 'student grade = 70\nPass\n successful = 1');
		await page.until((s) => document.querySelector(s)?.dataset.runs === '1', lineElement(lineOf('passmark', 'write_text("Pass ")')));

		await page.reload();
		await waitReads(page, 1);
		await page.until(() => document.querySelector('#source [data-line]'));
		assert.equal(await page.eval(() => document.title.split(' ')[0]), 'passmark');
		await page.type('49\n');
		assert.equal((await waitExit(page)).status, '0');
		await assertScreen(page, 'student grade = 49\n successful = 1');
		await finish(page, own.url);
	});

	test('a new build replaces the cache of the old one', async () => {
		own = own.server.listening ? own : await serve(dir);
		const page = await browser.open(`${own.url}index.html`);
		await controlled(page);
		const old = await cacheNames(page);
		const index = join(dir, 'index.html');
		writeFileSync(index, readFileSync(index, 'utf8').replace('<h2>The programs</h2>', '<h2>The programs, rebuilt</h2>'));
		const name = writeServiceWorker(dir);
		assert.notDeepEqual([name], old);
		// The browser looks for a new service worker as the page is loaded.
		await page.reload();
		for (let tries = 0; (await cacheNames(page)).join() !== name; tries++) {
			assert.ok(tries < 100, `the cache is ${name} at last`);
			await pause(100);
		}
		await page.reload();
		assert.equal(await page.text('#index h2'), 'The programs, rebuilt');
		assert.deepEqual(page.problems, []);
		await page.close();
	});
});
