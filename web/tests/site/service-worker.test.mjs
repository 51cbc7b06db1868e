// The service worker that the site's build writes: what it keeps and the
// name of its cache, which must change with the site and only with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { writeServiceWorker } from '../../site-build/offline.mjs';

const SITE = { 'index.html': '<!doctype html>', 'assets/index-1.js': 'run()', 'engine/p.wasm': '\0asm', 'engine/p.json': '{}' };

function site(files = SITE) {
	const dir = mkdtempSync(join(tmpdir(), 'service-worker-'));
	for (const [file, text] of Object.entries(files)) {
		mkdirSync(join(dir, file, '..'), { recursive: true });
		writeFileSync(join(dir, file), text);
	}
	return dir;
}

// The worker's constants, as the browser would see them.
function built(dir) {
	const name = writeServiceWorker(dir);
	const text = readFileSync(join(dir, 'service-worker.js'), 'utf8');
	const events = [];
	const { cache, files, toolchainCache } = runInNewContext(`${text}; ({ cache: CACHE, files: FILES, toolchainCache: TOOLCHAIN_CACHE })`, {
		self: { addEventListener: (type) => events.push(type) },
	});
	return { name, cache, files: [...files], events, toolchainCache };
}

test('it keeps every file of the site and the site as a folder', (t) => {
	const dir = site();
	t.after(() => rmSync(dir, { recursive: true }));
	const { name, cache, files, events } = built(dir);
	assert.equal(cache, name);
	assert.match(name, /^playground-[0-9a-f]{16}$/);
	assert.deepEqual(files, ['./', 'assets/index-1.js', 'engine/p.json', 'engine/p.wasm', 'index.html']);
	assert.deepEqual(events, ['install', 'activate', 'fetch']);
	// Built again over a site that has its worker already: not a file of its own.
	assert.deepEqual(built(dir).files, files);
});

// A rebuild that changes nothing keeps the cache; any change of a file's
// bytes or of its name makes a new one, so the browser fetches the site anew.
test('the cache is named for the content', (t) => {
	const dir = site();
	t.after(() => rmSync(dir, { recursive: true }));
	const first = built(dir).name;
	assert.equal(built(dir).name, first, 'the same site, the same name');
	const names = new Set([first]);
	const change = (what, edit) => {
		edit();
		const { name } = built(dir);
		assert.ok(!names.has(name), `${what} gives a new name`);
		names.add(name);
	};
	change('one byte of a module', () => writeFileSync(join(dir, 'engine/p.wasm'), '\0asn'));
	change('a file renamed', () => renameSync(join(dir, 'assets/index-1.js'), join(dir, 'assets/index-2.js')));
	change('a file added', () => writeFileSync(join(dir, 'engine/q.json'), ''));
	// Bytes moved from the end of one file to the start of the next.
	change('the same bytes cut elsewhere', () => {
		writeFileSync(join(dir, 'engine/p.json'), '{}\0');
		writeFileSync(join(dir, 'engine/p.wasm'), 'asn');
	});
});

// The editor's compiler is large and fetched only by Edit: the install
// leaves it out, and its cache is named for its own content alone.
test('the toolchain is not kept at install, and its cache is its own', (t) => {
	const dir = site({ ...SITE, 'toolchain/clang/llvm.core.wasm': '\0asm', 'toolchain/clang/llvm.core.wasm.br': 'br' });
	t.after(() => rmSync(dir, { recursive: true }));
	const first = built(dir);
	assert.deepEqual(first.files, ['./', 'assets/index-1.js', 'engine/p.json', 'engine/p.wasm', 'index.html']);
	assert.match(first.toolchainCache, /^playground-toolchain-[0-9a-f]{16}$/);
	writeFileSync(join(dir, 'index.html'), '<!doctype html><p>');
	const second = built(dir);
	assert.notEqual(second.cache, first.cache);
	assert.equal(second.toolchainCache, first.toolchainCache, 'a change of the page keeps the compiler');
	writeFileSync(join(dir, 'toolchain/clang/llvm.core.wasm'), '\0asn');
	assert.notEqual(built(dir).toolchainCache, first.toolchainCache);
});
