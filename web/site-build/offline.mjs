// The site's service worker, written into the built site: the list of every
// file of the site and a cache name made from their names and content.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SERVICE_WORKER = 'service-worker.js';
// The service worker itself runs in the browser, beside the page.
const template = join(dirname(fileURLToPath(import.meta.url)), '..', 'page', SERVICE_WORKER);

// The editor's compiler is cached only once the page's Edit has fetched
// it: a visit that only runs the programs takes the rest alone.
export const TOOLCHAIN = 'toolchain/';

// Every file under `dir` but the service worker, as site paths, sorted.
export function siteFiles(dir) {
	const walk = (at) =>
		readdirSync(at, { withFileTypes: true }).flatMap((entry) => {
			const path = join(at, entry.name);
			return entry.isDirectory() ? walk(path) : [relative(dir, path).split(sep).join('/')];
		});
	return walk(dir)
		.filter((file) => file !== SERVICE_WORKER)
		.sort();
}

export function pageFiles(files) {
	return files.filter((file) => !file.startsWith(TOOLCHAIN));
}

export function cacheName(dir, files = pageFiles(siteFiles(dir)), kind = 'playground') {
	const hash = createHash('sha256');
	for (const file of files) {
		const bytes = readFileSync(join(dir, file));
		hash.update(`${file}\0${bytes.length}\0`).update(bytes);
	}
	return `${kind}-${hash.digest('hex').slice(0, 16)}`;
}

// The page is also asked for as the folder itself ("./").
export function writeServiceWorker(dir) {
	const all = siteFiles(dir);
	const files = pageFiles(all);
	const cache = cacheName(dir, files);
	// The compressed copies are for the server to send; the name of the
	// toolchain's cache is made from what it serves.
	const toolchain = all.filter((file) => file.startsWith(TOOLCHAIN) && !file.endsWith('.br'));
	const toolchainCache = cacheName(dir, toolchain, 'playground-toolchain');
	const text = readFileSync(template, 'utf8')
		.replace('CACHE_NAME', JSON.stringify(cache))
		.replace('TOOLCHAIN_CACHE_NAME', JSON.stringify(toolchainCache))
		.replace('TOOLCHAIN_PATH', JSON.stringify(TOOLCHAIN))
		.replace('SITE_FILES', JSON.stringify(['./', ...files]));
	writeFileSync(join(dir, SERVICE_WORKER), text);
	return cache;
}
