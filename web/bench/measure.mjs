// The playground's figures, each beside its goal, with where its time goes:
// the size of each program's module and of the whole site (raw and gzip);
// in headless Chromium from a local server, the time from navigation to the
// first prompt on screen for a first-time visitor (a fresh browser context:
// no cache, no service worker) and from a keystroke to its echo; for
// editing in the page, the toolchain's transfer, the first edit after Edit
// with the toolchain cached, a later edit's Ctrl-Enter to its first prompt
// and a Check of gradecheck's whole table; in Node, what the trace costs
// countup.  Goals: module <= 64 KiB, site (the plain page: the editor and
// its compiler apart) <= 600 KiB gzip, first prompt <= 200 ms, echo within
// a frame (<= 16 ms); the toolchain's transfer <= 16 MB, the first edit
// after Edit <= 2 s and a later edit <= 500 ms to its first prompt, Check
// <= 500 ms.  Times are medians.
//   taskset -c 0,1 node bench/measure.mjs [--load=N] [SITE_DIR]
// --load=N keeps N busy loops running beside the measures, on the same
// cores, as a busy machine does.
import { readdirSync, readFileSync, statSync, existsSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { spawn } from 'node:child_process';
import { editorPoint, launchChromium, siteDir as defaultSite } from '../tests/browser/browser.mjs';
import { serve } from '../serve.mjs';
import { startMessage } from '../engine/start.mjs';

const args = process.argv.slice(2);
const load = Number(args.find((a) => a.startsWith('--load='))?.slice('--load='.length) ?? 0);
const siteDir = resolve(args.find((a) => !a.startsWith('--')) ?? defaultSite);
const KiB = (n) => `${(n / 1024).toFixed(1)} KiB`;
const median = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function files(dir) {
	return readdirSync(dir).flatMap((name) => {
		const path = join(dir, name);
		return statSync(path).isDirectory() ? files(path) : [path];
	});
}

function sizes() {
	const all = files(siteDir).map((path) => {
		const bytes = readFileSync(path);
		return { path: relative(siteDir, path), raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
	});
	console.log('size                          raw        gzip');
	for (const f of all.filter((f) => /\.wasm$|^vendor\/|^assets\/|^index\.html$/.test(f.path) && !f.path.startsWith('toolchain/')))
		console.log(`${f.path.padEnd(26)} ${KiB(f.raw).padStart(10)} ${KiB(f.gzip).padStart(11)}`);
	// The editor and its compiler are fetched only when Edit is chosen.
	const plain = all.filter((f) => !f.path.startsWith('toolchain/'));
	const raw = plain.reduce((n, f) => n + f.raw, 0);
	const gzip = plain.reduce((n, f) => n + f.gzip, 0);
	console.log(
		`${`whole site (${plain.length} files)`.padEnd(26)} ${KiB(raw).padStart(10)} ${KiB(gzip).padStart(11)}  (without toolchain/)`,
	);
	const manifest = JSON.parse(readFileSync(join(siteDir, 'toolchain', 'manifest.json'), 'utf8'));
	const runtime = manifest.runtime.reduce((n, f) => n + f.transfer, 0);
	const editor = gzipSync(readFileSync(join(siteDir, 'toolchain', 'editor.js')), { level: 9 }).length;
	// Check's verdicts and the table of the program edited.
	const check =
		manifest.check.transfer + gzipSync(readFileSync(join(siteDir, 'toolchain', 'tables', 'gradecheck.json')), { level: 9 }).length;
	const MB = (n) => `${(n / 1e6).toFixed(2)} MB`;
	const fetched = manifest.compiler.transfer + runtime + editor + check;
	console.log(
		`toolchain/, brotli as served: compiler ${MB(manifest.compiler.transfer)}, runtime and prelude ${MB(runtime)}, ` +
			`editor ${MB(editor)} (gzip), Check ${MB(check)}; with JSPI ${MB(fetched)} (goal <= 16 MB), ` +
			`without (Binaryen too) ${MB(fetched + manifest.binaryen.transfer)}`,
	);
	const biggest = Math.max(...plain.filter((f) => f.path.endsWith('.wasm')).map((f) => f.raw));
	console.log(`largest module ${KiB(biggest)} (goal <= 64 KiB), site ${KiB(gzip)} gzip (goal <= 600 KiB)`);
}

// Tells, on the console, the moment (ms since navigation) when the terminal
// first shows the text, and when the page's own code began. Polling the page
// from here instead would take its main thread while it works towards the
// prompt.
function watchScreen(text) {
	new MutationObserver((_, observer) => {
		const rows = document.querySelector('#terminal .xterm-rows');
		if (rows?.textContent.replaceAll('\u00a0', ' ').includes(text)) {
			console.debug(`shown ${performance.now()}`);
			observer.disconnect();
		}
	}).observe(document, { subtree: true, childList: true, characterData: true });
}

// Where the time to the first prompt goes, from the page's own timings.
function phases() {
	const at = (name) => performance.getEntriesByName(name)[0];
	const navigation = performance.getEntriesByType('navigation')[0];
	return {
		html: navigation.responseEnd,
		domContentLoaded: navigation.domContentLoadedEventEnd,
		pageCode: at('page-code')?.startTime ?? 0,
		terminal: at('terminal-ready')?.startTime ?? 0,
		output: at('first-output')?.startTime ?? 0,
		paint: at('first-contentful-paint')?.startTime ?? 0,
	};
}

async function firstPrompt(browser, url) {
	const times = [];
	const parts = [];
	for (let i = 0; i < 10; i++) {
		const context = await browser.createBrowserContext();
		const page = await context.newPage();
		await page.evaluateOnNewDocument(watchScreen, 'enter geometric shape type');
		const shown = new Promise((done) => page.on('console', (m) => m.text().startsWith('shown ') && done(Number(m.text().slice(6)))));
		await page.goto(`${url}index.html#quadcalc`);
		times.push(await shown);
		parts.push(await page.evaluate(phases));
		await context.close();
	}
	console.log(
		`navigation to first prompt, quadcalc, first visit: median ${median(times).toFixed(1)} ms of 10 ` +
			`(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}; goal <= 200 ms)`,
	);
	const m = (key) => median(parts.map((p) => p[key])).toFixed(1);
	console.log(
		`  where the time goes (medians, ms from navigation): page received ${m('html')}, first paint ${m('paint')}, ` +
			`the page's code begins ${m('pageCode')}, its terminal ready ${m('terminal')}, page parsed and its code run ${m('domContentLoaded')}, ` +
			`the program's first output in the page ${m('output')}, then drawn`,
	);
}

// From the keydown event to the echoed character in the terminal's rows.
async function echo(browser, url) {
	const page = await browser.newPage();
	await page.goto(`${url}index.html#passmark`);
	await page.waitForSelector('#status[data-state="waiting"]');
	// Once, just after the first prompt, the service worker stores the site:
	// the echo is timed after that, as a person types.
	await page.evaluate(() => navigator.serviceWorker.ready);
	const times = [];
	for (let i = 0; i < 30; i++) {
		const key = String(i % 10);
		await page.evaluate((key) => {
			window.echoed = new Promise((done) => {
				let down;
				document.addEventListener('keydown', (e) => (down = e.timeStamp), { capture: true, once: true });
				const rows = document.querySelector('#terminal .xterm-rows');
				const before = rows.textContent.split(key).length;
				new MutationObserver((_, observer) => {
					if (rows.textContent.split(key).length > before) {
						observer.disconnect();
						done(performance.now() - down);
					}
				}).observe(rows, { subtree: true, childList: true, characterData: true });
			});
		}, key);
		await page.keyboard.press(key);
		times.push(await page.evaluate(() => window.echoed));
	}
	console.log(`keystroke to echo: median ${median(times).toFixed(1)} ms of 30 (max ${Math.max(...times).toFixed(1)}; goal <= 16 ms)`);
	await page.close();
}

// The page while countup runs traced flat out (a limit it will not reach
// in the time measured): every animation frame's distance from the last,
// and the keystrokes' echo, as a person types ahead of a program that does
// not read.
async function flatOut(browser, url) {
	const page = await browser.newPage();
	await page.goto(`${url}index.html#countup`);
	await page.waitForSelector('#status[data-state="waiting"]');
	await page.evaluate(() => navigator.serviceWorker.ready);
	await page.keyboard.type('2000000000\n');
	await page.waitForFunction(() => document.getElementById('status').dataset.state === 'running');
	const frames = await page.evaluate(
		() =>
			new Promise((done) => {
				const gaps = [];
				let last = performance.now();
				const end = last + 3000;
				const frame = (now) => {
					gaps.push(now - last);
					last = now;
					if (now < end) requestAnimationFrame(frame);
					else done(gaps);
				};
				requestAnimationFrame(frame);
			}),
	);
	const times = [];
	for (let i = 0; i < 10; i++) {
		await page.evaluate(() => {
			window.echoed = new Promise((done) => {
				// The terminal draws the echo in the frame after it takes the key.
				document.addEventListener(
					'keydown',
					(e) => {
						const down = e.timeStamp;
						requestAnimationFrame(() => done(performance.now() - down));
					},
					{ capture: true, once: true },
				);
			});
		});
		await page.keyboard.press('q');
		times.push(await page.evaluate(() => window.echoed));
	}
	await page.keyboard.down('Control');
	await page.keyboard.press('c');
	await page.keyboard.up('Control');
	const sorted = [...frames].sort((a, b) => a - b);
	console.log(
		`countup streaming traced, flat out: frames median ${median(frames).toFixed(1)} ms, 99th ${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} ms, ` +
			`longest ${sorted.at(-1).toFixed(1)} ms of ${frames.length}; keystroke to its frame: median ${median(times).toFixed(1)} ms of 10 ` +
			`(max ${Math.max(...times).toFixed(1)}; goal <= 16 ms)`,
	);
	await page.close();
}

// countup to a million in Node, through the worker's own code, traced and
// built without the trace (build-web/web/tests/untraced/), every output taken at
// once: what the trace adds to a run, and how much of it is the module's
// own (the traced module run with no trace sent, as Check runs it) and how
// much the worker's, reading the steps and sending them.
async function traceCost() {
	const untraced = resolve(siteDir, '..', 'web', 'tests', 'untraced');
	if (!existsSync(join(untraced, 'countup.wasm'))) {
		console.log(`trace cost: no ${untraced}/countup.wasm (cmake --build --preset web --target web_untraced)`);
		return;
	}
	const [{ createRun }, { instantiate }] = await Promise.all([import('../engine/worker.js'), import('../engine/wasi.mjs')]);
	const compiled = async (dir) => WebAssembly.compile(readFileSync(join(dir, 'countup.wasm')));
	const time = (module, trace) =>
		new Promise((done, fail) => {
			const started = performance.now();
			const run = createRun(
				(message) => {
					if (message.type === 'output') setImmediate(() => run.receive({ type: 'ack', bytes: message.bytes.length }));
					else if (message.type === 'exit') done(performance.now() - started);
					else if (message.type === 'error') fail(new Error(message.message));
				},
				async (program, base, engine) => instantiate(module, engine, 'asyncify'),
			);
			run.receive(startMessage({ program: 'countup', base: '', input: new TextEncoder().encode('1000000'), check: !trace }));
		});
	const [traced, plain] = [await compiled(join(siteDir, 'engine')), await compiled(untraced)];
	const runs = { traced: [], module: [], plain: [] };
	for (let i = 0; i < 11; i++) {
		runs.traced.push(await time(traced, true));
		runs.module.push(await time(traced, false));
		runs.plain.push(await time(plain, true));
	}
	const [t, m, p] = [median(runs.traced), median(runs.module), median(runs.plain)];
	const percent = (x) => `${(((x - p) / p) * 100).toFixed(0)}%`;
	console.log(
		`countup 1000000 in Node: traced ${t.toFixed(0)} ms, untraced ${p.toFixed(0)} ms (medians of 11): the trace costs ${percent(t)}; ` +
			`the traced module alone, no trace sent, ${m.toFixed(0)} ms (${percent(m)})`,
	);
}

// Editing gradecheck in a fresh context: Edit with nothing cached (the
// compiler fetched), then after a reload with the compiler in the service
// worker's cache, the first edit's Run to its first prompt, and later
// edits' (the compiler warm).  Each edit toggles the bound 60 and 50.
async function editing(browser, url) {
	const context = await browser.createBrowserContext();
	const page = await context.newPage();
	await page.setViewport({ width: 1366, height: 768 });
	page.on('console', (m) => (m.type() === 'error' || m.type() === 'warn') && console.log('page says:', m.text()));
	page.on('pageerror', (e) => console.log('page error:', e.message));
	let transferred = 0;
	page.on('response', (r) => {
		if (new URL(r.url()).pathname.includes('/toolchain/')) transferred += Number(r.headers()['content-length'] ?? 0);
	});
	const ready = () =>
		page.waitForFunction(() => document.getElementById('edit-progress')?.closest('p').hidden === true, { timeout: 300000, polling: 100 });
	const open = async () => {
		await page.goto(`${url}index.html#gradecheck`);
		await page.waitForSelector('#status[data-state="waiting"]');
		await page.waitForSelector('#source [data-line]');
		const started = await page.evaluate(() => performance.now());
		await page.click('#edit-open');
		await page.waitForSelector('#edit-pane .cm-content');
		await ready();
		return (await page.evaluate(() => performance.now())) - started;
	};
	// One edit: the digit after "grade >= " changed, then Ctrl-Enter; the
	// time from the key to the edited run's first wait for input.
	let bound = '6';
	const lines = readFileSync(new URL('../../programs/gradecheck/main.cpp', import.meta.url), 'utf8').split('\n');
	const boundLine = lines.findIndex((l) => l.includes('grade >= '));
	const boundAt = [boundLine + 1, lines[boundLine].indexOf('grade >= ') + 'grade >= '.length];
	const edit = async () => {
		bound = bound === '6' ? '5' : '6';
		await page.evaluate(() => document.getElementById('edit-open').click());
		await page.waitForSelector('#edit-pane:not([hidden]) .cm-line');
		// The cursor put before the bound's first digit with the mouse.
		const at = await page.evaluate(editorPoint, boundAt);
		await page.mouse.click(at.x, at.y);
		await page.waitForSelector('#edit-pane .cm-editor.cm-focused');
		await page.keyboard.press('Delete');
		await page.keyboard.press(bound);
		await page.evaluate(() => {
			// Compiled ("… Running."), the run before left, then the new run
			// waits for its input.
			const said = document.getElementById('edit-status');
			said.textContent = '';
			window.prompted = new Promise((done) => {
				let compiled = false;
				let left = false;
				new MutationObserver((_, observer) => {
					compiled ||= said.textContent.endsWith('Running.');
					const status = document.getElementById('status');
					left ||= compiled && status.dataset.state !== 'waiting';
					if (
						left &&
						status.dataset.state === 'waiting' &&
						document.querySelector('#terminal .xterm-rows').textContent.includes('student grade')
					) {
						observer.disconnect();
						done(performance.now());
					}
				}).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
			});
			performance.clearMarks();
			window.keyAt = performance.now();
		});
		await page.keyboard.down('Control');
		await page.keyboard.press('Enter');
		await page.keyboard.up('Control');
		return page.evaluate(async () => {
			const prompted = (await window.prompted) - window.keyAt;
			const at = (name) => (performance.getEntriesByName(name)[0]?.startTime ?? NaN) - window.keyAt;
			return {
				total: prompted,
				parsed: at('compile-tracing'),
				traced: at('compile-compiling'),
				compiled: at('compile-done'),
				prompted,
			};
		});
	};
	// The stages of one kind of timing, medians, each from the one before.
	const split = (runs, stages) => {
		let before = 0;
		return stages
			.map(([key, words]) => {
				const at = median(runs.map((r) => r[key]));
				const part = `${words} ${(at - before).toFixed(0)}`;
				before = at;
				return part;
			})
			.join(', ');
	};
	const editStages = [
		['parsed', 'parse to the syntax tree'],
		['traced', 'trace'],
		['compiled', 'compile and link'],
		['prompted', 'the run to its first prompt'],
	];
	const cold = await open();
	const coldTransfer = transferred;
	await page.evaluate(() => navigator.serviceWorker.ready);
	// The compiler's files reach the service worker's cache as they come.
	await page.waitForFunction(
		async () => {
			const names = await caches.keys();
			const cache = names.find((n) => n.includes('toolchain'));
			return cache && (await (await caches.open(cache)).keys()).some((r) => r.url.endsWith('llvm.core.wasm'));
		},
		{ timeout: 120000, polling: 500 },
	);
	transferred = 0;
	const cached = await open();
	// A learner takes a few seconds to make a change; the compiler warms up
	// on the original meanwhile (editor/compiler.js).
	await new Promise((done) => setTimeout(done, 5000));
	const first = await edit();
	const later = [];
	for (let i = 0; i < 5; i++) later.push(await edit());
	// Check: the click to the report shown, the edit compiled once more
	// and every case run.
	const checks = [];
	for (let i = 0; i < 5; i++) {
		await page.evaluate(() => document.getElementById('edit-open').click());
		await page.waitForSelector('#edit-check:not([disabled])');
		checks.push(
			await page.evaluate(async () => {
				const said = document.getElementById('edit-status');
				said.textContent = '';
				const done = new Promise((resolve) =>
					new MutationObserver((_, observer) => {
						if (/^Checked|^Not checked/.test(said.textContent)) {
							observer.disconnect();
							resolve(performance.now());
						}
					}).observe(said, { childList: true, characterData: true, subtree: true }),
				);
				performance.clearMarks();
				const at = performance.now();
				document.getElementById('edit-check').click();
				const shown = (await done) - at;
				const mark = (name) => (performance.getEntriesByName(name)[0]?.startTime ?? NaN) - at;
				return { total: shown, built: mark('check-built'), cases: mark('check-cases'), judged: mark('check-verdicts'), shown };
			}),
		);
	}
	const cases = await page.evaluate(() => document.getElementById('check-summary').textContent);
	const ms = (runs) => `median ${median(runs.map((r) => r.total)).toFixed(0)} ms of ${runs.length}`;
	console.log(`Edit, nothing cached: compiler ready after ${cold.toFixed(0)} ms, ${(coldTransfer / 1e6).toFixed(2)} MB transferred`);
	console.log(
		`first edit after Edit, toolchain cached: Edit to the compiler ready ${cached.toFixed(0)} ms ` +
			`(${(transferred / 1e6).toFixed(2)} MB transferred), then 5 s later Ctrl-Enter to first prompt ${first.total.toFixed(0)} ms ` +
			`(goal <= 2000 ms): ${split([first], editStages)}`,
	);
	console.log(
		`later edits, Ctrl-Enter to first prompt: ${ms(later)} (min ${Math.min(...later.map((r) => r.total)).toFixed(0)}, ` +
			`max ${Math.max(...later.map((r) => r.total)).toFixed(0)}; goal <= 500 ms): ${split(later, editStages)}`,
	);
	console.log(
		`Check of gradecheck's table (${cases}), the click to the report: ${ms(checks)} (goal <= 500 ms): ` +
			split(checks, [
				['built', 'the edit built'],
				['cases', 'every case run'],
				['judged', "the checker's verdicts"],
				['shown', 'the report shown'],
			]),
	);
	await context.close();
}

// ---- Programs over the standard library ----------------------------------
// An edit over <iostream> and <string> (tests/course/programs/greeting.cpp)
// beside one over the console (gradecheck), each put in the editor whole and
// run with Ctrl-Enter, alternately, with the compiler warm: the time from
// the key to the run's first prompt on the screen, waiting for its input.
// Each edit changes a character of the prompt's text, so that none is a
// build of the same text reused.  Goals: the iostream edit <= 1000 ms and
// no more than 1.5 times the console one.
async function courseEditing(browser, url) {
	const context = await browser.createBrowserContext();
	const page = await context.newPage();
	await page.setViewport({ width: 1366, height: 768 });
	page.on('pageerror', (e) => console.log('page error:', e.message));
	await page.goto(`${url}index.html#gradecheck`);
	await page.waitForSelector('#status[data-state="waiting"]');
	await page.click('#edit-open');
	await page.waitForSelector('#edit-pane .cm-content');
	await page.waitForFunction(() => document.getElementById('edit-progress')?.closest('p').hidden === true, {
		timeout: 300000,
		polling: 100,
	});
	const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');
	const kinds = {
		iostream: { text: read('../tests/course/programs/greeting.cpp'), from: 'What is your name? ', prompt: 'What is your name' },
		console: { text: read('../../programs/gradecheck/main.cpp'), from: 'student grade', prompt: 'student grade' },
	};
	let round = 0;
	const edit = async ({ text, from, prompt }) => {
		round++;
		// A letter of the prompt's text changed, back and forth.
		const edited = text.replace(from, round % 2 ? from.toUpperCase() : from);
		const shown = round % 2 ? prompt.toUpperCase() : prompt;
		await page.evaluate(() => document.getElementById('edit-open').click());
		await page.waitForSelector('#edit-pane:not([hidden]) .cm-content');
		await page.focus('#edit-pane .cm-content');
		await page.keyboard.down('Control');
		await page.keyboard.press('a');
		await page.keyboard.up('Control');
		await page.evaluate((t) => document.execCommand('insertText', false, t), edited);
		await page.evaluate((shown) => {
			const said = document.getElementById('edit-status');
			said.textContent = '';
			window.prompted = new Promise((done) => {
				let compiled = false;
				let left = false;
				new MutationObserver((_, observer) => {
					compiled ||= said.textContent.endsWith('Running.');
					const status = document.getElementById('status');
					left ||= compiled && status.dataset.state !== 'waiting';
					if (left && status.dataset.state === 'waiting' && document.querySelector('#terminal .xterm-rows').textContent.includes(shown)) {
						observer.disconnect();
						done(performance.now());
					}
				}).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
			});
			window.keyAt = performance.now();
		}, shown);
		await page.keyboard.down('Control');
		await page.keyboard.press('Enter');
		await page.keyboard.up('Control');
		return page.evaluate(async () => (await window.prompted) - window.keyAt);
	};
	// A learner takes a few seconds to write a program; the compiler warms
	// up and the library's prelude arrives meanwhile.
	await new Promise((done) => setTimeout(done, 5000));
	const firstIostream = await edit(kinds.iostream);
	const times = { iostream: [], console: [] };
	for (let i = 0; i < 5; i++) {
		times.console.push(await edit(kinds.console));
		times.iostream.push(await edit(kinds.iostream));
	}
	const [io, con] = [median(times.iostream), median(times.console)];
	const range = (xs) => `min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}`;
	console.log(`first iostream edit, Ctrl-Enter to first prompt ${firstIostream.toFixed(0)} ms`);
	console.log(
		`Ctrl-Enter to first prompt, medians of 5: iostream edit ${io.toFixed(0)} ms (${range(times.iostream)}; goal <= 1000 ms), ` +
			`console edit ${con.toFixed(0)} ms (${range(times.console)}); ratio ${(io / con).toFixed(2)} (goal <= 1.5)`,
	);
	await context.close();
}

// Busy loops, as many as asked, on the cores this process may use; each
// ends by itself after 15 minutes, should this process end first.
const busy = 'const end = Date.now() + 900000; while (Date.now() < end);';
const loops = Array.from({ length: load }, () => spawn(process.execPath, ['-e', busy], { stdio: 'ignore' }));
if (load) console.log(`with ${load} busy loops beside the measures`);
sizes();
const { server, url } = await serve(siteDir);
const browser = await launchChromium();
try {
	await firstPrompt(browser, url);
	await echo(browser, url);
	await flatOut(browser, url);
	await editing(browser, url);
	await traceCost();
	await courseEditing(browser, url);
} finally {
	await browser.close();
	server.close();
	for (const loop of loops) loop.kill();
}
