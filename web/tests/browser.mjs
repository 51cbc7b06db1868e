// Debian's Chromium (or $CHROMIUM, or the first chromium on PATH) driven by
// playwright-core, and the built site served on 127.0.0.1.
import { chromium } from 'playwright-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.SITE_DIR ?? join(here, '..', '..', 'build-web', 'site'));

export function findChromium() {
	if (process.env.CHROMIUM) return process.env.CHROMIUM;
	for (const dir of (process.env.PATH ?? '').split(delimiter))
		for (const name of ['chromium', 'chromium-browser']) {
			const path = join(dir, name);
			try {
				accessSync(path, constants.X_OK);
				return path;
			} catch {}
		}
	throw new Error('no chromium on PATH; set CHROMIUM to its path');
}

// The flags keep Chromium from reaching out to the network at start.
export function launch() {
	return chromium.launch({
		executablePath: findChromium(),
		args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
	});
}

export async function site() {
	return serve(siteDir);
}

// A page of the site in a new browser context, with every console error
// and uncaught exception kept in page.problems.
export async function openPage(browser, url, options = {}) {
	const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, ...options });
	const page = await context.newPage();
	page.problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error' || message.type() === 'warning') page.problems.push(`console ${message.type()}: ${message.text()}`);
	});
	page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
	await page.goto(url);
	return page;
}

// What the terminal shows, row by row, each row without its trailing blanks
// and the blank rows at the bottom left out.
export async function screenText(page) {
	const rows = await page.$$eval('#terminal .xterm-rows > div', (elements) => elements.map((e) => e.textContent));
	const text = rows.map((row) => row.replaceAll('\u00a0', ' ').trimEnd()).join('\n');
	return text.replace(/\n+$/, '');
}

// Types key by key, as a person does: "\t" is Tab, "\n" is Enter, "\b" Backspace, "\x04"
// Ctrl-D, "\x03" Ctrl-C, any other character its own key.
const KEYS = { '\t': 'Tab', '\n': 'Enter', '\b': 'Backspace', '\x04': 'Control+d', '\x03': 'Control+c' };
export async function typeKeys(page, keys) {
	for (const ch of keys) {
		if (KEYS[ch]) await page.keyboard.press(KEYS[ch]);
		else await page.keyboard.type(ch);
	}
}
