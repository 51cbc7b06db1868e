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
