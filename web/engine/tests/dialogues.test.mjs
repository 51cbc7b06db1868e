// Every row of every program's dialogue table, run against the WebAssembly
// build with the row's input redirected: the same bytes and exit status as
// the native program.
import assert from 'node:assert/strict';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {bytes, run} from './harness.mjs';

const dir = process.env.DIALOGUES_DIR;

// A table's text is a string or an array of strings joined, each code
// point U+0000 to U+00FF standing for one byte.
function tableBytes(text) {
	return bytes(Array.isArray(text) ? text.join('') : text);
}

const tables = dir && existsSync(dir)
	? readdirSync(dir).filter((f) => f.endsWith('.json')).sort()
	: [];

test('there are dialogue tables', {skip: tables.length === 0 && 'no dialogue tables yet'}, () => {});

for (const file of tables) {
	const table = JSON.parse(readFileSync(join(dir, file), 'utf8'));
	for (const c of table.cases) {
		test(`${table.program} ${c.name}`, async () => {
			const result = await run(table.program, {input: tableBytes(c.input)});
			assert.equal(result.output.toString('latin1'), Buffer.from(tableBytes(c.output)).toString('latin1'));
			assert.equal(result.status, c.status ?? 0);
		});
	}
}
