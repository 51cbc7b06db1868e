// What the page keeps and says for a program of the learner's own and for
// the bounds of a compile and a run, under Node: the name in a link and in
// the browser's storage, a test that assigns in words, and which failures
// are a program's memory running out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatMoment, parseMoment } from '../../page/link.js';
import { keepName, keptName } from '../../page/editor/share.js';
import { partWords } from '../../page/describe.js';
import { MEMORY_LIMIT, MEMORY_WORDS, outOfMemory } from '../../engine/memory.mjs';

test("a link carries the own program's name, any characters, and a link without one has none", () => {
	for (const name of ['doubler', 'my program', 'naïve & 100% = ?']) {
		const fragment = formatMoment({ program: 'own', input: null, step: null, source: 'q1bTAlKpAA', name });
		assert.match(fragment, /^own\?source=q1bTAlKpAA&name=[A-Za-z0-9%._~-]+$/, 'nothing a fragment must escape');
		assert.deepEqual(parseMoment(fragment), { program: 'own', input: null, step: null, source: 'q1bTAlKpAA', name });
	}
	assert.equal('name' in parseMoment('own?source=q1bTAlKpAA'), false);
});

test('the name is kept beside the text; a blank or missing one is none', () => {
	const items = new Map();
	globalThis.localStorage = { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) };
	try {
		assert.equal(keptName('own'), null);
		keepName('own', 'doubler');
		assert.equal(keptName('own'), 'doubler');
		keepName('own', '   ');
		assert.equal(keptName('own'), null);
		// A storage that refuses keeps nothing, and says nothing.
		globalThis.localStorage.setItem = () => {
			throw new Error('quota');
		};
		keepName('own', 'other');
	} finally {
		delete globalThis.localStorage;
	}
});

test('a test that assigns says what it stored, not only that it is false', () => {
	const cases = [
		[{ text: 'second = 0' }, false, 'second = 0 stored 0 in second, which reads as false'],
		[{ text: 'n = n - 1' }, true, 'n = n - 1 stored n - 1 in n, which reads as true'],
		// Not an assignment: as before.
		[{ text: 'done' }, true, 'done is true'],
		[{ text: 'a == b', operator: '==', operands: [null, null] }, false, 'a == b is false'],
	];
	for (const [part, value, words] of cases) assert.equal(partWords(part, { value, operands: [0, 0] }), words);
});

test('a run that ends for want of memory is told from other faults', () => {
	const badAlloc = { message: 'std::bad_alloc: std::bad_alloc' };
	assert.equal(outOfMemory('exception', badAlloc, 1 << 20), true, 'an allocation refused, however small the memory');
	assert.equal(outOfMemory('exception', { message: 'std::out_of_range: vector' }, MEMORY_LIMIT), false);
	assert.equal(outOfMemory('abort', new Error('unreachable'), MEMORY_LIMIT), true, 'an abort at the bound');
	assert.equal(outOfMemory('abort', new Error('unreachable'), MEMORY_LIMIT / 2), false);
	assert.equal(outOfMemory(null, new Error('no module'), MEMORY_LIMIT), false, 'not a fault of the program');
	assert.equal(MEMORY_WORDS, 'the program used more than the 256 MiB of memory it may have');
});
