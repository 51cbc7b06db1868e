// The playground in a headless browser, used as a person uses it: keys typed
// at the terminal, buttons clicked, the screen and the source pane read.
// PLAYGROUND_BROWSER is chromium (the default) or firefox; PLAYGROUND_GROUP
// picks one group of tests (a program's name, or "page").
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, site, siteDir } from './browser.mjs';
import { serve } from '../serve.mjs';
import { pageFiles, siteFiles, writeServiceWorker } from '../offline/offline.mjs';
import { tableBytes } from '../programs-data.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const kind = process.env.PLAYGROUND_BROWSER ?? 'chromium';
const shots = join(resolve(process.env.SCREENSHOT_DIR ?? join(siteDir, '..', 'screenshots')), kind === 'chromium' ? '' : kind);
const group = process.env.PLAYGROUND_GROUP;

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

// The program has waited for input n times (or the run is over).
async function waitReads(page, n) {
	await page.until((n) => {
		const s = document.getElementById('status');
		return Number(s.dataset.reads ?? 0) >= n || ['exited', 'stopped', 'error'].includes(s.dataset.state);
	}, n);
}

async function waitExit(page) {
	await page.until(() => ['exited', 'stopped', 'error'].includes(document.getElementById('status').dataset.state));
	return page.eval(() => {
		const s = document.getElementById('status');
		return { state: s.dataset.state, status: s.dataset.exitStatus, text: s.textContent };
	});
}

// The count of every line that has run, as the source pane shows it.
async function lineRuns(page) {
	const pairs = await page.all('#source [data-runs]', (lines) => lines.map((l) => [Number(l.dataset.line), Number(l.dataset.runs)]));
	return new Map(pairs);
}

async function values(page) {
	return Object.fromEntries(
		await page.all('#values tbody tr', (rows) => rows.map((r) => [r.cells[0].textContent, r.cells[2].textContent])),
	);
}

// The terminal shows `expected` (a string, or a RegExp to match), once
// it has drawn what the program wrote.
async function assertScreen(page, expected, message) {
	const shown = await page.screen(expected);
	if (expected instanceof RegExp) assert.match(shown, expected, message);
	else assert.equal(shown, expected, message);
}

function assertLit(runs, lit, dark) {
	for (const [line, n] of Object.entries(lit)) assert.equal(runs.get(Number(line)), n, `line ${line} ran ${n} times`);
	for (const line of dark) assert.equal(runs.has(line), false, `line ${line} did not run`);
}

async function finish(page, origin = url) {
	assert.deepEqual(page.problems, []);
	assert.deepEqual(page.requests.filter((address) => !address.startsWith(origin) && !address.startsWith('data:')), [], 'nothing from elsewhere');
	assert.ok(page.requests.some((address) => address.endsWith('.wasm')), 'requests are seen');
	await page.close();
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

// Dialogues typed at the prompts: each item of "typed" once the program
// waits. "screen" is the terminal afterwards, echo included.
const DIALOGUES = [
	{
		program: 'quadcalc',
		name: 'square, as the README shows it',
		typed: ['s\n', '1105\n'],
		screen: [' enter geometric shape type', 's', 's', 'enter square side 1105', ' square perimeter = 4420', ' square area      = 1.22103e+006'],
		lit: { 14: 1, 16: 1, 17: 1, 20: 1, 22: 1, 24: 1, 28: 1, 29: 1 },
		dark: range(31, 39),
		values: { shape: "'s' (115)", side: '1105' },
	},
	{
		// The read of a raw character finds the end at once and stores byte
		// 255, which the program echoes: a UTF-8 terminal shows it as U+FFFD.
		program: 'quadcalc',
		name: 'Ctrl-D on an empty line ends the input',
		typed: ['\x04'],
		screen: [' enter geometric shape type', '\ufffd', 'enter recatngle side1 and side2  recatngle perimeter = 0', ' recatngle area      = 0'],
		lit: { 16: 1, 31: 1, 32: 1, 33: 1, 38: 1 },
		dark: range(21, 29),
		values: { shape: "'\\xff' (255)", side1: '0', side2: '0' },
	},
	{
		program: 'shapecalc',
		name: 'triangle: the result has no line end',
		typed: ['t\n', '3 5\n'],
		screen: [' enter geometric shape type', 't', 't', 'enter triangle height and base : 3 5', '7'],
		lit: { 19: 1, 53: 1, 54: 1, 55: 1, 57: 1 },
		dark: [...range(25, 32), ...range(34, 42), ...range(44, 51), 59, 60],
		values: { shape: "'t' (116)", height: '3', base: '5' },
	},
	{
		// After the end every read leaves n as it was: ten lines all the same.
		program: 'factable',
		name: 'Ctrl-D after one number',
		typed: ['5\n', '\x04'],
		screen: ['5', ...Array(10).fill('  factorial of 5 =        120')],
		lit: { 15: 10, 16: 10, 20: 50, 26: 10, 27: 10 },
		dark: [],
		values: { n: '5', product: '120' },
	},
	{
		program: 'gradecheck',
		name: 'good student ends the run at once',
		typed: ['70 1\n'],
		screen: ['student grade and attempt', '70 1', ' good student   passed in attempt  1  and his grade is  70'],
		lit: { 14: 1, 15: 1, 18: 1, 24: 1 },
		dark: [26, 27],
		values: { grade: '70', attempt: '1' },
	},
	{
		// Backspace takes back the "*" on the screen and in the line sent.
		program: 'arithcalc',
		name: 'Backspace, then division by zero',
		typed: ['*\b/\n', '7 0\n'],
		screen: ['  enter the mathematical operation  : /', '', ' enter values now :', '7 0', 'undefined operation'],
		lit: { 14: 1, 18: 1, 19: 1, 37: 1, 40: 1 },
		dark: [...range(22, 33), 39, 43, 44],
		values: { operation: "'/' (47)", first: '7', second: '0' },
	},
	{
		program: 'passmark',
		name: 'pass, with a typing slip taken back',
		typed: ['7x\b0\n'],
		screen: ['student grade = 70', 'Pass', ' successful = 1'],
		lit: { 13: 1, 15: 1, 16: 1, 18: 1, 21: 1 },
		dark: [],
		values: { grade: '70', successful: 'true' },
	},
	{
		// As on a tty, Ctrl-D on a typed line sends it without a newline; the
		// number may go on, so the read waits for more, and a second Ctrl-D
		// ends the input. The output goes on right after the echo.
		program: 'passmark',
		name: 'Ctrl-D after the digits sends them without a newline',
		typed: ['49\x04', '\x04'],
		screen: ['student grade = 49 successful = 1'],
		lit: { 13: 1, 18: 1 },
		dark: [15, 16],
		values: { grade: '49', successful: 'true' },
	},
	{
		program: 'countup',
		name: 'three counts',
		typed: ['3\n'],
		screen: ['3', 'counter =   1', 'counter =   2', 'counter =   3'],
		lit: { 11: 1, 14: 3, 15: 3, 17: 3, 19: 3 },
		dark: [],
		values: { counter: '3', limit: '3' },
	},
];

const PROGRAMS = [...new Set(DIALOGUES.map((d) => d.program))];
const shot = new Set();

for (const program of PROGRAMS) {
	describe(program, { skip: group !== undefined && group !== program }, () => {
		for (const dialogue of DIALOGUES.filter((d) => d.program === program)) {
			test(dialogue.name, async () => {
				const page = await openProgram(program);
				assert.match(await page.text('#source'), /int main\(\)/);
				for (const [i, keys] of dialogue.typed.entries()) {
					await waitReads(page, i + 1);
					await page.type(keys);
				}
				assert.deepEqual(await waitExit(page), { state: 'exited', status: '0', text: 'Exit status 0' });
				await assertScreen(page, dialogue.screen.join('\n'));
				assertLit(await lineRuns(page), dialogue.lit, dialogue.dark);
				const shown = await values(page);
				for (const [name, value] of Object.entries(dialogue.values)) assert.equal(shown[name], value, name);
				if (!shot.has(program)) {
					shot.add(program);
					await page.shot(join(shots, `${program}.png`));
				}
				await finish(page);
			});
		}

		test('each example, one click, redirected', async () => {
			const table = JSON.parse(readFileSync(join(root, 'programs', program, 'dialogues.json'), 'utf8'));
			const page = await openProgram(program);
			const names = await page.all('#example-list button', (buttons) => buttons.map((b) => b.textContent));
			assert.ok(names.length > 0);
			for (const [i, shown] of names.entries()) {
				const name = shown.replaceAll(' ', '_');
				const example = table.cases.find((c) => c.name === name);
				await page.click(`#example-list li:nth-child(${i + 1}) button`);
				await page.until(() => document.querySelector('#paste').open);
				assert.equal(await page.eval(() => document.getElementById('input').value), tableBytes(example.input), `${name}: the input box holds the example`);
				const end = await waitExit(page);
				assert.equal(end.status, String(example.status ?? 0), name);
				await assertScreen(page, screenOf(tableBytes(example.output)), name);
			}
			await finish(page);
		});
	});
}

// The rows an 80-column terminal shows for output written as a Linux
// terminal shows it (each code point of `text` one byte), the last 24.
function screenOf(text) {
	const shown = new TextDecoder().decode(Uint8Array.from(text, (c) => c.codePointAt(0)));
	const rows = shown.split('\n').flatMap((line) => line.match(/.{1,80}/gu) ?? ['']);
	return rows.slice(-24).map((r) => r.trimEnd()).join('\n').replace(/\n+$/, '');
}

const waitingLine = (page) => page.attr('#source [data-waiting]', 'data-line');

describe('page', { skip: group !== undefined && group !== 'page' }, () => {
	test('the list of programs opens each one by its fragment', async () => {
		// A fragment that names no program shows the list.
		const page = await browser.open(`${url}index.html#nosuch`);
		await page.until(() => !document.getElementById('index').hidden);
		const names = await page.all('#program-index dt a', (links) => links.map((a) => a.textContent));
		assert.deepEqual(names, ['quadcalc', 'shapecalc', 'factable', 'gradecheck', 'arithcalc', 'passmark', 'countup']);
		// Each with the control structure that README.md names for it.
		assert.equal(await page.text('#program-index dt'), 'quadcalc — a two-way test');
		await page.click('#program-index a[href="#shapecalc"]');
		await waitReads(page, 1);
		await assertScreen(page, ' enter geometric shape type');
		assert.equal(await page.text('#status'), 'Waiting for input (the read on line 19)');
		await page.until(() => document.querySelector('#source [data-waiting]'));
		assert.equal(await waitingLine(page), '19');
		// Another program while this one waits: a new run, a clean screen.
		await page.click('nav a[href="#countup"]');
		await page.until(() => document.title.startsWith('countup'));
		await waitReads(page, 1);
		await assertScreen(page, '');
		await page.until(() => document.querySelector('#source [data-waiting]'));
		assert.equal(await waitingLine(page), '11');
		await finish(page);
	});

	test('keys typed while the program is busy are kept, in order', async () => {
		const page = await browser.open(`${url}index.html#factable`);
		await page.until(() => document.activeElement?.closest('#terminal'));
		await page.type('1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n');
		assert.equal((await waitExit(page)).status, '0');
		// The echo of what is typed ahead lands between the program's lines,
		// as on a tty; the program's lines come whole and in order.
		const factorials = [1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800];
		const lines = factorials.map((f, i) => `  factorial of ${i + 1} = ${String(f).padStart(10)}`);
		await assertScreen(page, new RegExp(lines.join('[^]*')));
		await finish(page);
	});

	test('countup to 2147483647 streams, Ctrl-C stops it at once, the page stays responsive', async () => {
		const page = await openProgram('countup');
		await page.type('2147483647\n');
		await page.until(() => Number(document.querySelector('[data-line="17"]').dataset.runs) > 20000);
		assert.match(await page.text('[data-line="17"] .count'), /^×\d+$/);
		// Frames are still drawn while it streams.
		await page.eval(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
		await page.type('\x03');
		assert.equal((await waitExit(page)).text, 'Stopped (Ctrl-C)');
		await page.until(() => /\^C/.test(document.querySelector('#terminal .xterm-rows').textContent));
		const stopped = await lineRuns(page);
		await new Promise((done) => setTimeout(done, 300));
		assert.deepEqual(await lineRuns(page), stopped, 'nothing runs after Ctrl-C');
		const rows = (await page.screen()).split('\n');
		assert.match(rows.at(-2), /^counter = +\d+$/);
		// The steps can be walked after the stop.
		await page.click('#step-back');
		assert.match(await page.text('#step-position'), /^Step [\d,]+ of [\d,]+, line \d+$/);
		await page.click('#again');
		await waitReads(page, 1);
		await page.until(() => document.querySelector('#source [data-line="11"][data-waiting]'));
		assert.deepEqual([...(await lineRuns(page)).keys()], [8, 9, 11], 'only the new run\'s lines are lit');
		await page.type('2\n');
		await waitExit(page);
		await assertScreen(page, '2\ncounter =   1\ncounter =   2');
		await finish(page);
	});

	test('stepping back and forth: counts and values follow the step shown', async () => {
		const page = await openProgram('countup');
		await page.type('3\n');
		await waitExit(page);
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
		assert.deepEqual(await values(page), { counter: '—', limit: '—' }, 'nothing declared before the first step');
		await page.press('End');
		assert.deepEqual(await position(), [total, total]);
		await page.press('Home');
		await page.press('ArrowRight');
		assert.deepEqual(await position(), [2, total]);
		await finish(page);
	});

	test('stepping while the program waits, then typing goes on from the latest step', async () => {
		const page = await openProgram('quadcalc');
		await page.until(() => document.querySelector('#source [data-waiting]'));
		await page.focus('#source');
		await page.press('Home');
		assert.match(await page.text('#step-position'), /^Step 1 of /);
		assert.equal((await lineRuns(page)).size, 1);
		assert.equal(await waitingLine(page), '16', 'the waiting read stays marked');
		await page.click('#terminal');
		await page.type('r\n');
		await waitReads(page, 2);
		await page.until(() => document.querySelector('#source [data-line="32"][data-waiting]'));
		const runs = await lineRuns(page);
		assert.equal(runs.get(16), 1);
		assert.equal(runs.get(32), 1);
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

	test('dark colour scheme', async () => {
		const page = await openProgram('factable', { dark: true });
		await page.type('12 13\n');
		await waitReads(page, 2);
		const background = await page.eval(() => getComputedStyle(document.body).backgroundColor);
		assert.notEqual(background, 'rgb(253, 253, 252)');
		await page.shot(join(shots, 'factable-dark.png'));
		await finish(page);
	});
});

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
		const cached = await page.eval(async () => (await (await caches.open((await caches.keys())[0])).keys()).map((r) => new URL(r.url).pathname.slice(1)));
		assert.deepEqual(cached.sort(), ['', ...pageFiles(siteFiles(dir))].sort(), 'every file of the page is kept (the compiler only once Edit fetches it)');
		stop();
		await page.offline();

		// Another program than the one loaded: its worker, module and source.
		await page.eval(() => (location.hash = '#passmark'));
		await page.until(() => document.getElementById('code-title').textContent === 'programs/passmark/main.cpp');
		await waitReads(page, 1);
		await page.type('70\n');
		assert.deepEqual(await waitExit(page), { state: 'exited', status: '0', text: 'Exit status 0' });
		await assertScreen(page, 'student grade = 70\nPass\n successful = 1');
		await page.until(() => document.querySelector('#source [data-line="15"][data-runs="1"]'));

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
		writeFileSync(index, readFileSync(index, 'utf8').replace('<h2>Seven programs</h2>', '<h2>Seven programs, rebuilt</h2>'));
		const name = writeServiceWorker(dir);
		assert.notDeepEqual([name], old);
		// The browser looks for a new service worker as the page is loaded.
		await page.reload();
		for (let tries = 0; (await cacheNames(page)).join() !== name; tries++) {
			assert.ok(tries < 100, `the cache is ${name} at last`);
			await new Promise((done) => setTimeout(done, 100));
		}
		await page.reload();
		assert.equal(await page.text('#index h2'), 'Seven programs, rebuilt');
		assert.deepEqual(page.problems, []);
		await page.close();
	});
});
