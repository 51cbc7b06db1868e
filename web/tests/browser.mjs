// A real browser on the built site, served on 127.0.0.1: Chromium driven by
// playwright-core, or Firefox driven by puppeteer-core over WebDriver BiDi.
// Both are given to the tests as one small kind of page (Page below).
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.SITE_DIR ?? join(here, '..', '..', 'build-web', 'site'));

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
			} catch {}
		}
	throw new Error(`no ${kind} on PATH; set ${setting} to its path`);
}

// Chromium as playwright-core has it. The flags keep it from reaching out
// to the network at start.
export function launchChromium(executablePath = findBrowser('chromium')) {
	return chromium.launch({
		executablePath,
		args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
	});
}

export async function launch(kind = 'chromium') {
	const executablePath = findBrowser(kind);
	if (kind === 'firefox') {
		// Its driver cannot emulate a colour scheme: a dark page gets a browser
		// of its own, told to prefer dark.
		const start = (prefs = {}) => puppeteer.launch({ browser: 'firefox', executablePath, headless: true, extraPrefsFirefox: prefs });
		const browser = await start();
		return {
			async open(url, { dark = false } = {}) {
				const own = dark ? await start({ 'layout.css.prefers-color-scheme.content-override': 0 }) : null;
				const context = await (own ?? browser).createBrowserContext();
				const page = await context.newPage();
				await page.setViewport({ width: 1400, height: 900 });
				const wrapped = new Page(page, () => (own ? own.close() : context.close()), 'firefox');
				wrapped.offline = () => page.setOfflineMode(true);
				await page.goto(url);
				return wrapped;
			},
			close: () => browser.close(),
		};
	}
	const browser = await launchChromium(executablePath);
	return {
		async open(url, { dark = false } = {}) {
			const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: dark ? 'dark' : 'light' });
			const page = await context.newPage();
			const wrapped = new Page(page, () => context.close(), 'chromium');
			wrapped.offline = () => context.setOffline(true);
			await page.goto(url);
			return wrapped;
		},
		close: () => browser.close(),
	};
}

// What the tests do with a page, the same in both drivers. Every console
// error or warning and every uncaught exception is kept in `problems`, the
// address of every request in `requests`.
class Page {
	constructor(page, close, kind) {
		this.page = page;
		this.close = close;
		this.kind = kind;
		this.problems = [];
		const warning = kind === 'firefox' ? 'warn' : 'warning';
		page.on('console', (m) => {
			if (m.type() === 'error' || m.type() === warning) this.problems.push(`console ${m.type()}: ${m.text()}`);
		});
		page.on('pageerror', (error) => this.problems.push(`page error: ${error.message}`));
		this.requests = [];
		page.on('request', (request) => this.requests.push(request.url()));
	}

	// The browser's own offline mode, where its driver has one.
	async offline() {}

	reload() {
		return this.page.reload();
	}

	eval(fn, arg) {
		return this.page.evaluate(fn, arg);
	}

	async until(fn, arg, timeout = 30000) {
		if (this.kind === 'firefox') await this.page.waitForFunction(fn, { timeout }, arg);
		else await this.page.waitForFunction(fn, arg, { timeout });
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
		await this.eval(([s, t]) => {
			const field = document.querySelector(s);
			field.value = t;
			field.dispatchEvent(new Event('input', { bubbles: true }));
		}, [selector, text]);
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

	shot(path) {
		return this.page.screenshot({ path, fullPage: true });
	}

	// What the terminal shows, row by row, each row without its trailing
	// blanks and the blank rows at the bottom left out. With `expected` (a
	// string or a RegExp), first waits a while for the terminal to draw it.
	async screen(expected) {
		if (expected !== undefined) {
			const [source, flags] = expected instanceof RegExp ? [expected.source, expected.flags] : [null, null];
			const wanted = ([text, source, flags]) => {
				const shown = screenText();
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
