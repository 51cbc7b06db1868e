// The source a link carries and the edits the browser keeps, under Node
// (which has the same CompressionStream and a stand-in for localStorage).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { keepSource, keptSource, packSource, unpackSource } from '../../page/editor/share.js';

// Node before 21 has no deflate-raw (browsers have had it for years).
const rawDeflate = (() => {
	try {
		new CompressionStream('deflate-raw');
		return true;
	} catch {
		return false;
	}
})();
const skip = rawDeflate ? false : 'this Node has no deflate-raw CompressionStream';

const gradecheck = readFileSync(new URL('../../../programs/gradecheck/main.cpp', import.meta.url), 'utf8');

const sources = [
	// A whole program, tabs and newlines as they stand.
	{ name: 'a program', text: gradecheck },
	{ name: 'empty', text: '' },
	// Characters beyond ASCII go as UTF-8, and come back whole.
	{ name: 'UTF-8', text: '// naïve — 10 € ✓\nint main() {}\n' },
	// Bytes that base64 would spell with + and /.
	{ name: 'base64 symbols', text: '\xff\xfe>>>???'.repeat(40) },
];

for (const { name, text } of sources) {
	test(`${name}: the link's value brings the source back`, { skip }, async () => {
		const value = await packSource(text);
		assert.match(value, /^[A-Za-z0-9_-]*$/, 'nothing a fragment must escape');
		assert.equal(await unpackSource(value), text);
	});
}

test('a program compresses to a short link', { skip }, async () => {
	const value = await packSource(gradecheck);
	assert.ok(value.length < gradecheck.length * 0.75, `${value.length} for ${gradecheck.length}`);
});

test('a value that is no source is refused, not read as one', { skip }, async () => {
	await assert.rejects(unpackSource('not base64!'));
	await assert.rejects(unpackSource('AAAA'));
	// A valid stream whose bytes are not UTF-8.
	const latin = Buffer.from(
		await new Response(new Blob([Uint8Array.of(0xe9, 0x0a)]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer(),
	).toString('base64url');
	await assert.rejects(unpackSource(latin));
});

test('an edit is kept per program, and the original forgets it', () => {
	const items = new Map();
	globalThis.localStorage = {
		getItem: (k) => items.get(k) ?? null,
		setItem: (k, v) => items.set(k, String(v)),
		removeItem: (k) => items.delete(k),
	};
	try {
		assert.equal(keptSource('gradecheck'), null);
		assert.ok(keepSource('gradecheck', 'edited', gradecheck));
		assert.equal(keptSource('gradecheck'), 'edited');
		assert.equal(keptSource('countup'), null, 'another program keeps its own');
		assert.ok(keepSource('gradecheck', gradecheck, gradecheck));
		assert.equal(keptSource('gradecheck'), null);
		items.set('playground.edit.countup', '{not json');
		assert.equal(keptSource('countup'), null, 'a damaged entry is no edit');
	} finally {
		delete globalThis.localStorage;
	}
});

test('without storage an edit is not kept, and nothing throws', () => {
	Object.defineProperty(globalThis, 'localStorage', {
		configurable: true,
		get() {
			throw new Error('denied');
		},
	});
	try {
		assert.equal(keepSource('gradecheck', 'edited', gradecheck), false);
		assert.equal(keptSource('gradecheck'), null);
	} finally {
		delete globalThis.localStorage;
	}
});
