// A real browser on the built site, served on 127.0.0.1: Chromium or
// Firefox, both driven by puppeteer-core (Chromium over its DevTools
// protocol, Firefox over WebDriver BiDi), and given to the tests as one
// small kind of page (Page below).
import puppeteer from 'puppeteer-core';
import { accessSync, constants, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.SITE_DIR ?? join(here, '..', '..', '..', 'build-web', 'site'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export const DESKTOP = { width: 1366, height: 768 };
export const PHONE = { width: 390, height: 844 };

export async function site() {
	return serve(siteDir);
}

// $CHROMIUM or $FIREFOX, else the first of the names found on PATH.
const BROWSERS = {
	chromium: { setting: 'CHROMIUM', names: ['chromium', 'chromium-browser'] },
	firefox: { setting: 'FIREFOX', names: ['firefox-esr', 'firefox'] },
};
export function findBrowser(kind) {
	const { setting, names } = BROWSERS[kind];
	if (process.env[setting]) return process.env[setting];
	for (const dir of (process.env.PATH ?? '').split(delimiter))
		for (const name of names) {
			try {
				accessSync(join(dir, name), constants.X_OK);
				return join(dir, name);
			} catch {
				// Not there, or not to be run: the next.
			}
		}
	throw new Error(`no ${kind} on PATH; set ${setting} to its path`);
}

// The flags keep Chromium from reaching out to the network at start; its
// sandbox will not run as root, as CI runs.
const CHROMIUM_ARGS = [
	'--disable-gpu',
	'--no-first-run',
	'--disable-background-networking',
	'--disable-component-update',
	'--disable-sync',
	...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];

export function launchChromium(executablePath = findBrowser('chromium')) {
	return puppeteer.launch({ browser: 'chrome', executablePath, headless: true, args: CHROMIUM_ARGS, protocolTimeout: 120000 });
}

export async function launch(kind = 'chromium') {
	const executablePath = findBrowser(kind);
	if (kind === 'firefox') {
		// Its driver cannot emulate a colour scheme: a dark page gets a browser
		// of its own, told to prefer dark.
		// The clipboard is open to the page without a click, as Chromium's
		// permission makes it there.
		const start = (prefs = {}) =>
			puppeteer.launch({
				browser: 'firefox',
				executablePath,
				headless: true,
				extraPrefsFirefox: { 'dom.events.testing.asyncClipboard': true, ...prefs },
				protocolTimeout: 120000,
			});
		const browser = await start();
		return {
			kind,
			async open(url, { dark = false, viewport = DESKTOP } = {}) {
				const own = dark ? await start({ 'layout.css.prefers-color-scheme.content-override': 0 }) : null;
				const context = await (own ?? browser).createBrowserContext();
				const page = await context.newPage();
				await page.setViewport({ width: viewport.width, height: viewport.height });
				const wrapped = new Page(page, () => (own ? own.close() : context.close()), kind);
				await page.goto(url);
				return wrapped;
			},
			close: () => browser.close(),
		};
	}
	const browser = await launchChromium(executablePath);
	return {
		kind,
		async open(url, { dark = false, viewport = DESKTOP } = {}) {
			const context = await browser.createBrowserContext();
			await context.overridePermissions(new URL(url).origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
			const page = await context.newPage();
			const phone = viewport.width < 600;
			await page.setViewport({ ...viewport, isMobile: phone, hasTouch: phone });
			await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
			const wrapped = new Page(page, () => context.close(), kind);
			await page.goto(url);
			return wrapped;
		},
		close: () => browser.close(),
	};
}

// What the tests do with a page, the same in both browsers. Every console
// error or warning and every uncaught exception is kept in `problems`, the
// address of every request in `requests`.
class Page {
	constructor(page, close, kind) {
		this.page = page;
		this.close = close;
		this.kind = kind;
		this.problems = [];
		page.on('console', (m) => {
			if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') this.problems.push(`console ${m.type()}: ${m.text()}`);
		});
		page.on('pageerror', (error) => this.problems.push(`page error: ${error.message}`));
		this.requests = [];
		page.on('request', (request) => this.requests.push(request.url()));
	}

	// The browser's own offline mode.
	offline() {
		return this.page.setOfflineMode(true);
	}

	reload() {
		return this.page.reload();
	}

	goto(url) {
		return this.page.goto(url);
	}

	eval(fn, arg) {
		return this.page.evaluate(fn, arg);
	}

	until(fn, arg, timeout = 30000) {
		return this.page.waitForFunction(fn, { timeout, polling: 'raf' }, arg);
	}

	// Waits for the first element of a selector and gives its text.
	async text(selector) {
		await this.until((s) => document.querySelector(s) !== null, selector);
		return this.eval((s) => document.querySelector(s).textContent, selector);
	}

	attr(selector, name) {
		return this.eval(([s, n]) => document.querySelector(s)?.getAttribute(n) ?? null, [selector, name]);
	}

	all(selector, fn) {
		return this.page.$$eval(selector, fn);
	}

	async click(selector) {
		await this.until((s) => document.querySelector(s) !== null, selector);
		await this.page.click(selector);
	}

	focus(selector) {
		return this.page.focus(selector);
	}

	async fill(selector, text) {
		await this.eval(
			([s, t]) => {
				const field = document.querySelector(s);
				field.value = t;
				field.dispatchEvent(new Event('input', { bubbles: true }));
			},
			[selector, text],
		);
	}

	// A key by its name ("Enter", "Shift+Tab", "Control+d") or a character.
	async press(key) {
		const [...mods] = key.length > 1 ? key.split('+') : [key];
		const last = mods.pop();
		for (const m of mods) await this.page.keyboard.down(m);
		await this.page.keyboard.press(last);
		for (const m of mods.reverse()) await this.page.keyboard.up(m);
	}

	// Types key by key, as a person does: "\t" is Tab, "\n" Enter, "\b"
	// Backspace, "\x04" Ctrl-D, "\x03" Ctrl-C, any other character its key.
	async type(keys) {
		for (const ch of keys) await this.press(KEYS[ch] ?? ch);
	}

	// Text that arrives with no key event, as from dictation or an emoji
	// picker, into the element that has the focus.
	insertText(text) {
		return this.eval((t) => document.execCommand('insertText', false, t), text);
	}

	shot(path) {
		return this.page.screenshot({ path });
	}

	// axe-core's findings that are serious or critical, each as
	// "rule: target, ...".
	async accessibility() {
		await this.eval(axeSource);
		const results = await this.eval(() => window.axe.run(document, { resultTypes: ['violations'] }));
		return results.violations
			.filter((v) => v.impact === 'serious' || v.impact === 'critical')
			.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
	}

	// What the terminal shows, row by row, each row without its trailing
	// blanks and the blank rows at the bottom left out. With `expected` (a
	// string or a RegExp), first waits a while for the terminal to draw it.
	async screen(expected) {
		if (expected !== undefined) {
			const [source, flags] = expected instanceof RegExp ? [expected.source, expected.flags] : [null, null];
			const wanted = ([text, source, flags]) => {
				const shown = window.screenText();
				return source === null ? shown === text : new RegExp(source, flags).test(shown);
			};
			await this.eval(`window.screenText = ${screenText}`);
			await this.until(wanted, [expected, source, flags], 5000).catch(() => {});
		}
		return this.eval(screenText);
	}
}

function screenText() {
	return [...document.querySelectorAll('#terminal .xterm-rows > div')]
		.map((row) => row.textContent.replaceAll('\u00a0', ' ').trimEnd())
		.join('\n')
		.replace(/\n+$/, '');
}

const KEYS = { '\t': 'Tab', '\n': 'Enter', '\b': 'Backspace', '\x04': 'Control+d', '\x03': 'Control+c' };

// The program has waited for input n times (or the run is over).
export async function waitReads(page, n) {
	await page.until((n) => {
		const s = document.getElementById('status');
		return Number(s.dataset.reads ?? 0) >= n || ['exited', 'stopped', 'error'].includes(s.dataset.state);
	}, n);
}

// The run is over: its state, its exit status and what the status line says.
export async function waitExit(page) {
	await page.until(() => ['exited', 'stopped', 'error'].includes(document.getElementById('status').dataset.state));
	return page.eval(() => {
		const s = document.getElementById('status');
		return { state: s.dataset.state, status: s.dataset.exitStatus, text: s.textContent };
	});
}

// In the page, for page.evaluate: the point just inside the left edge of
// character `column` (from 0) of the editor's line `line` (from 1), the
// line scrolled into view; null past the line's end.
export function editorPoint([line, column]) {
	const element = document.querySelectorAll('#edit-pane .cm-line')[line - 1];
	element.scrollIntoView({ block: 'center' });
	const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
	let left = column;
	for (let node = walker.nextNode(); node; node = walker.nextNode()) {
		if (left < node.length) {
			const range = document.createRange();
			range.setStart(node, left);
			range.setEnd(node, left + 1);
			const box = range.getBoundingClientRect();
			return { x: box.left + 1, y: box.top + box.height / 2 };
		}
		left -= node.length;
	}
	return null;
}
