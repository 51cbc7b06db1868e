// The playground's figures: the size of each program's module and of the
// whole site (raw and gzip), the time from navigation to the first prompt on
// screen, and from a keystroke to its echo, in headless Chromium from a
// local server. Goals: module <= 64 KiB, site <= 600 KiB gzip, first prompt
// <= 300 ms (median of 10), echo within a frame (<= 16 ms).
//   node bench/measure.mjs [SITE_DIR]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, siteDir as defaultSite } from '../tests/browser.mjs';
import { serve } from '../serve.mjs';

const siteDir = process.argv[2] ?? defaultSite;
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
	for (const f of all.filter((f) => f.path.endsWith('.wasm')))
		console.log(`${f.path.padEnd(26)} ${KiB(f.raw).padStart(10)} ${KiB(f.gzip).padStart(11)}`);
	const raw = all.reduce((n, f) => n + f.raw, 0);
	const gzip = all.reduce((n, f) => n + f.gzip, 0);
	console.log(`${`whole site (${all.length} files)`.padEnd(26)} ${KiB(raw).padStart(10)} ${KiB(gzip).padStart(11)}`);
	const biggest = Math.max(...all.filter((f) => f.path.endsWith('.wasm')).map((f) => f.raw));
	console.log(`largest module ${KiB(biggest)} (goal <= 64 KiB), site ${KiB(gzip)} gzip (goal <= 600 KiB)`);
}

// Tells, on the console, the moment (ms since navigation) when the terminal
// first shows the text. Polling the page from here instead would take the
// page's main thread from it while it works towards the prompt.
function watchScreen(text) {
	new MutationObserver((_, observer) => {
		const rows = document.querySelector('#terminal .xterm-rows');
		if (rows?.textContent.replaceAll('\u00a0', ' ').includes(text)) {
			console.debug(`shown ${performance.now()}`);
			observer.disconnect();
		}
	}).observe(document, { subtree: true, childList: true, characterData: true });
}

async function firstPrompt(browser, url) {
	const times = [];
	for (let i = 0; i < 10; i++) {
		const context = await browser.newContext();
		const page = await context.newPage();
		await page.addInitScript(watchScreen, 'enter geometric shape type');
		const shown = page.waitForEvent('console', { predicate: (m) => m.text().startsWith('shown '), timeout: 30000 });
		await page.goto(`${url}index.html#quadcalc`);
		times.push(Number((await shown).text().slice('shown '.length)));
		await context.close();
	}
	console.log(`navigation to first prompt, quadcalc: median ${median(times).toFixed(1)} ms of 10 ` +
		`(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}; goal <= 300 ms)`);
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
	console.log(`keystroke to echo: median ${median(times).toFixed(1)} ms of 30 ` +
		`(max ${Math.max(...times).toFixed(1)}; goal <= 16 ms)`);
	await page.close();
}

sizes();
const { server, url } = await serve(siteDir);
const browser = await launchChromium();
try {
	await firstPrompt(browser, url);
	await echo(browser, url);
} finally {
	await browser.close();
	server.close();
}
