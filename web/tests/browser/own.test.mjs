// A program of the learner's own, and what the page says of any edit
// while it runs, in a headless browser as a learner uses it: the blank
// program at #own named and written in the editor, run at the terminal,
// kept through a reload and opened by its link; the compiler's warnings
// and the tracer's notes at their lines during the run and after it; a
// compile that takes long, cancelled; a program that allocates without
// end, stopped in words.  PLAYGROUND_BROWSER is chromium (the default) or
// firefox.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch, site, siteDir, waitExit, waitReads } from './browser.mjs';

const kind = process.env.PLAYGROUND_BROWSER ?? 'chromium';
const shots = join(resolve(process.env.SCREENSHOT_DIR ?? join(siteDir, '..', 'screenshots')), kind);
process.env.PROGRAMS_DIR ??= siteDir;
const { lineOf } = await import('../engine/harness.mjs');

let browser, server, url;
before(async () => {
	({ server, url } = await site());
	browser = await launch(kind);
	mkdirSync(shots, { recursive: true });
});
after(async () => {
	await browser?.close();
	server?.close();
});

const editorText = (page) => page.eval(() => [...document.querySelectorAll('#edit-pane .cm-line')].map((l) => l.textContent).join('\n'));

// The page at `address`, with the editor open and the compiler ready.
async function openEditor(address) {
	const page = await browser.open(address);
	await page.until(() => document.querySelector('#edit-pane:not([hidden]) .cm-content') !== null, undefined, 60000);
	await page.until(() => document.getElementById('edit-progress')?.closest('p').hidden === true, undefined, 120000);
	return page;
}

// The editor's text replaced by `source`, as pasted.
async function paste(page, source) {
	await page.focus('#edit-pane .cm-content');
	await page.press('Control+a');
	await page.insertText(source);
	await page.until((text) => [...document.querySelectorAll('#edit-pane .cm-line')].map((l) => l.textContent).join('\n') === text, source);
}

// Ctrl-Enter in the editor, and the run of what it built begun.
async function runIt(page) {
	await page.focus('#edit-pane .cm-content');
	await page.press('Control+Enter');
	await page.until(() => /Running/.test(document.getElementById('edit-status').textContent), undefined, 180000);
}

async function finish(page) {
	assert.deepEqual(page.problems, []);
	await page.close();
}

const doubler = [
	'#include <iostream>',
	'',
	'int main() {',
	'\tint n = 0;',
	'\tstd::cout << "A number? ";',
	'\tstd::cin >> n;',
	'\tstd::cout << "twice " << n << " is " << 2 * n << "\\n";',
	'}',
].join('\n');

describe("the learner's own program", () => {
	test('a blank program, named, run with no Check and nothing of ours; kept through a reload; opened by its link', async () => {
		const page = await openEditor(`${url}index.html#own`);
		assert.match(await editorText(page), /^#include <iostream>\n\nint main\(\) \{\n\s*\n\}\n?$/, 'a blank main');
		assert.equal(await page.text('#program-name'), 'my program');
		assert.equal(await page.eval(() => document.getElementById('examples').hidden), true, 'no examples of ours');
		assert.equal(await page.eval(() => document.getElementById('edit-check').hidden), true, 'no table, so no Check');
		assert.doesNotMatch(await page.text('#program-about'), /countup|loop/);

		await page.click('#edit-name');
		await page.press('Control+a');
		await page.type('doubler');
		await page.until(() => document.getElementById('program-name').textContent === 'doubler');
		assert.match(await page.eval(() => document.title), /^doubler/);

		await paste(page, doubler);
		await runIt(page);
		await waitReads(page, 1);
		assert.equal(await page.screen(/A number\? $/), 'A number?');
		await page.type('21\n');
		assert.equal((await waitExit(page)).status, '0');
		assert.equal(await page.screen(/twice/), 'A number? 21\ntwice 21 is 42');
		assert.equal(await page.text('#code-title'), 'main.cpp');
		assert.equal(await page.attr(`#source [data-line="${lineOf(doubler, 'std::cin >> n;')}"]`, 'data-runs'), '1');
		assert.equal(await page.eval(() => document.getElementById('examples').hidden), true, 'no examples after the run either');
		assert.deepEqual(await page.accessibility(), []);
		await page.shot(join(shots, 'own-run.png'));

		await page.reload();
		await page.until(() => document.querySelector('#edit-pane:not([hidden]) .cm-content') !== null, undefined, 60000);
		assert.equal(await editorText(page), doubler, 'kept in the browser');
		assert.equal(await page.text('#program-name'), 'doubler');
		assert.equal(await page.eval(() => document.getElementById('edit-name').value), 'doubler');

		await page.click('#edit-link');
		await page.until(() => document.getElementById('edit-link-text').value !== '');
		const link = await page.eval(() => document.getElementById('edit-link-text').value);
		assert.match(link, /#own\?source=[A-Za-z0-9_-]+&name=doubler$/);
		await finish(page);

		// Another browser context: nothing kept there, all of it from the link.
		const other = await browser.open(link);
		await other.until(() => document.getElementById('program-name').textContent === 'doubler');
		// The compiler loads in this context, then builds the link's program.
		await other.until(() => document.getElementById('status').dataset.state !== undefined, undefined, 180000);
		await waitReads(other, 1);
		assert.equal(await editorText(other), doubler);
		assert.equal(await other.eval(() => document.getElementById('edit-check').hidden), true);
		await other.type('5\n');
		assert.equal((await waitExit(other)).status, '0');
		await other.screen(/twice 5 is 10/);
		await finish(other);
	});

	test('a form the tracer cannot follow and a warning: each at its line, during the run and after it', async () => {
		const source = [
			'#include <iostream>',
			'',
			'int main() {',
			'\tint n = 0;',
			'\tint unused = 1;',
			'\tstd::cin >> n;',
			'\tif (n > 0) goto done;',
			'\tstd::cout << "not positive\\n";',
			'done:',
			'\tstd::cout << "done\\n";',
			'}',
		].join('\n');
		const page = await openEditor(`${url}index.html#own`);
		await paste(page, source);
		await runIt(page);
		await waitReads(page, 1);
		const notes = () =>
			page.all('#run-notes li', (items) =>
				items.map((li) => ({ line: li.dataset.line, severity: li.dataset.severity, text: li.textContent })),
			);
		const atLine = (line) => page.eval((l) => document.querySelector(`#source [data-line="${l}"] .trace-note`)?.textContent ?? null, line);
		const unusedLine = lineOf(source, 'int unused = 1;');
		const gotoLine = lineOf(source, 'goto done;');
		for (const when of ['during the run', 'after it']) {
			const shown = await notes();
			const warning = shown.find((n) => n.severity === 'warning');
			assert.equal(warning?.line, String(unusedLine), `${when}: the warning, at its line`);
			assert.match(warning.text, /unused variable 'unused'/);
			assert.match(await atLine(unusedLine), /^warning: unused variable 'unused'/, when);
			const untraced = shown.find((n) => n.severity === 'note' && /goto/.test(n.text));
			assert.ok(untraced, `${when}: the note of the goto`);
			assert.match(untraced.text, /runs without its trace/);
			assert.match(await atLine(Number(untraced.line)), /goto/);
			assert.ok([gotoLine, lineOf(source, 'done:')].includes(Number(untraced.line)), `${when}: at the goto or its label`);
			assert.match(await page.text('#step-words'), /^This run is not traced: .*goto/, when);
			if (when === 'during the run') {
				await page.shot(join(shots, 'own-notes.png'));
				await page.type('3\n');
				assert.equal((await waitExit(page)).status, '0');
				await page.screen(/done/);
			}
		}
		// The editor shows them too, once it is open again.
		await page.click('#edit-open');
		await page.until(() => document.querySelector('#edit-problems li[data-severity="warning"]') !== null);
		await finish(page);
	});

	test('a test on a value the trace does not hold says what is not shown', async () => {
		const source = [
			'#include <iostream>',
			'#include <string>',
			'',
			'int main() {',
			'\tstd::string word;',
			'\tstd::cin >> word;',
			'\tif (word == "yes") std::cout << "agreed\\n";',
			'}',
		].join('\n');
		const page = await openEditor(`${url}index.html#own`);
		await paste(page, source);
		await runIt(page);
		await waitReads(page, 1);
		await page.type('yes\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/agreed/);
		const line = lineOf(source, 'if (word == "yes")');
		const shown = await page.eval((l) => document.querySelector(`#source [data-line="${l}"]`)?.textContent ?? '', line);
		// Either the values are there, or the line says that they are not.
		if (!/"yes"\s*:?\s*true|yes.*==.*yes/.test(shown)) assert.match(shown, /the values compared in word == "yes" are not shown/);
		await finish(page);
	});

	test('a compile that takes long shows its stages, and Cancel ends it; the next compile runs', async () => {
		const page = await openEditor(`${url}index.html#own`);
		await paste(page, doubler);
		// The compile worker is told to stop at a stage for good: a test's
		// hold, which the page never sends.
		await page.eval(() => {
			const post = Worker.prototype.postMessage;
			Worker.prototype.postMessage = function (message, transfer) {
				if (message?.type === 'compile' && window.holdCompile) message = { ...message, hold: window.holdCompile };
				return post.call(this, message, transfer);
			};
			window.holdCompile = 'compiling';
		});
		await page.focus('#edit-pane .cm-content');
		await page.press('Control+Enter');
		// The stage held, once the compile before it (the editor's own, as it
		// opened) is over.
		await page.until(() => document.querySelector('#edit-stages [aria-current="step"]')?.dataset.stage === 'compiling', undefined, 120000);
		await page.until(() => getComputedStyle(document.getElementById('edit-compile')).display !== 'none');
		const stages = await page.all('#edit-stages li:not([hidden])', (items) =>
			items.map((li) => `${li.textContent}: ${li.dataset.done === 'true' ? 'done' : 'not yet'}`),
		);
		assert.deepEqual(stages.slice(0, 3), ['parse: done', 'trace: done', 'compile and link: not yet']);
		assert.match(await page.text('#edit-elapsed'), /^\d+ s$/);
		assert.equal(await page.eval(() => document.getElementById('edit-run').disabled), true);
		await page.click('#edit-cancel');
		await page.until(() => /cancelled/.test(document.getElementById('edit-status').textContent));
		assert.equal(await page.text('#edit-status'), 'Not run: the compile was cancelled. The run before stays as it was.');
		assert.equal(await page.eval(() => getComputedStyle(document.getElementById('edit-compile')).display), 'none');
		assert.equal(await page.eval(() => document.getElementById('edit-run').disabled), false, 'the page goes on');

		await page.eval(() => (window.holdCompile = null));
		await runIt(page);
		await waitReads(page, 1);
		await page.type('4\n');
		assert.equal((await waitExit(page)).status, '0');
		await page.screen(/twice 4 is 8/);
		await finish(page);
	});

	test('a program that allocates without end is stopped at its memory bound, in words', async () => {
		// A block at a time, never given back: the bound is reached in a
		// couple of thousand steps.
		const source = ['int main() {', '\tfor (;;) {', '\t\tint *block = new int[100000];', '\t\tblock[0] = 1;', '\t}', '}'].join('\n');
		const page = await openEditor(`${url}index.html#own`);
		await paste(page, source);
		await runIt(page);
		const end = await waitExit(page);
		assert.equal(end.state, 'error');
		assert.equal(end.text, 'Error: the program used more than the 256 MiB of memory it may have.');
		await page.until(() => document.getElementById('step-words').textContent !== '');
		assert.match(await page.text('#step-words'), /the program used more than the 256 MiB of memory it may have/);
		await finish(page);
	});
});
