// What the page's reader of tables (web/site-build/tables.mjs) makes of each file
// named, one line a file: "refused", or the program and each case's
// fields, numbers as the bits of their double, in the form table_test.cpp
// writes the checker's reading in, to be the same.
//	node page_tables.mjs web/site-build/tables.mjs FILE...
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const { readTable } = await import(pathToFileURL(process.argv[2]));
const hex = (bytes) => [...bytes].map((c) => c.charCodeAt(0).toString(16).padStart(2, '0')).join('');
const bits = (number) => {
	const view = new DataView(new ArrayBuffer(8));
	view.setFloat64(0, number);
	return view.getBigUint64(0).toString(16);
};
for (const file of process.argv.slice(3)) {
	let line = 'refused';
	try {
		const table = readTable(readFileSync(file), file);
		line = table.program;
		for (const c of table.cases) {
			const how = c.compare;
			const modes = [how.lineEnds, how.letterCase, how.whitespace, how.numbers].map(Number).join('');
			const why = String.fromCharCode(...new TextEncoder().encode(c.why));
			const fields = [c.name, hex(why), hex(c.input), hex(c.output), c.status, bits(c.points), Number(c.example), c.turns ? c.turns.join(',') : '-',
				modes, bits(how.absolute), bits(how.relative), c.visibility];
			line += ` ${fields.join(':')}`;
		}
	} catch (error) {
		if (error.constructor.name !== 'TableError') throw error;
	}
	console.log(line);
}
