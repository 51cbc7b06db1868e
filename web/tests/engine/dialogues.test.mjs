// Every row of every program's dialogue table against the WebAssembly
// build: the same bytes and exit status as the native program, with the
// row's input redirected and with it typed line by line at the terminal,
// then Ctrl-D.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { readTable } from '../../site-build/tables.mjs';
import { bytes, programsDir, run, typing } from './harness.mjs';

const dir = process.env.DIALOGUES_DIR;
if (!dir) throw new Error('DIALOGUES_DIR must name the folder of the dialogue tables');

// The input as a terminal sends it: each line with its newline, and a
// last line without one as Ctrl-D sends it.
function lines(input) {
	return input.match(/[^\n]*\n|[^\n]+$/g) ?? [];
}

const tables = readdirSync(dir)
	.filter((f) => f.endsWith('.json'))
	.sort()
	.map((f) => readTable(readFileSync(join(dir, f)), f));

test('every program built has its table', () => {
	const built = readdirSync(programsDir)
		.filter((f) => f.endsWith('.wasm'))
		.map((f) => f.slice(0, -5));
	assert.deepEqual(tables.map((t) => t.program).sort(), built.sort());
});

for (const table of tables) {
	for (const c of table.cases) {
		const input = c.input;
		const expected = c.output;
		const status = c.status ?? 0;
		test(`${table.program} ${c.name}`, async () => {
			const redirected = await run(table.program, { input: bytes(input) });
			assert.equal(redirected.output.toString('latin1'), expected, 'redirected');
			assert.equal(redirected.status, status, 'redirected');
			const typed = await run(table.program, { drive: typing(lines(input)) });
			assert.equal(typed.output.toString('latin1'), expected, 'typed');
			assert.equal(typed.status, status, 'typed');
		});
	}
}
