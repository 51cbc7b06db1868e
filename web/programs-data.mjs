// The page's description of each program, taken from the repository when
// the site is built: the order and the paragraph from README.md's section
// "The programs", the examples from the dialogue tables.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

// The opening paragraph names the control structure of each program, in
// the order of the section: "... one way for a program to choose or to
// repeat work: a two-way test, a chain of tests, ... and a loop tested
// before each pass."
export function readmePrograms(readme) {
	const [intro, rest] = readme.split(/^## The programs$/m);
	const section = rest?.split(/^## /m)[0];
	if (!section) throw new Error('README.md has no section "The programs"');
	const list = /repeat work: ([^.]*)\./.exec(intro.replace(/\s+/g, ' '));
	if (!list) throw new Error("README.md's opening names no control structures");
	const structures = list[1].split(/, (?:and )?/);
	const found = [];
	for (const paragraph of section.split(/\n\s*\n/)) {
		const match = /^`([a-z]+)` — ([\s\S]*)$/.exec(paragraph.trim());
		if (match) found.push({ name: match[1], does: match[2].replace(/\s+/g, ' ').replace(/:$/, '.') });
	}
	if (structures.length !== found.length)
		throw new Error(`README.md names ${structures.length} control structures for ${found.length} programs`);
	return found.map((p, i) => ({ ...p, structure: structures[i] }));
}

// A byte string of the tables (a string or an array of strings, each code
// point one byte) as a string of code points 0..255.
export function tableBytes(value) {
	const text = Array.isArray(value) ? value.join('') : value;
	for (const ch of text)
		if (ch.codePointAt(0) > 0xff) throw new Error(`not a byte: U+${ch.codePointAt(0).toString(16)}`);
	return text;
}

function examples(table) {
	const chosen = table.cases.filter((c) => c.example === true);
	return (chosen.length ? chosen : table.cases.slice(0, 3)).map((c) => ({
		name: c.name,
		why: c.why ?? '',
		input: tableBytes(c.input),
	}));
}

export function programsData(root) {
	const programs = readmePrograms(readFileSync(join(root, 'README.md'), 'utf8'));
	if (programs.length === 0) throw new Error('README.md describes no program');
	return programs.map(({ name, structure, does }) => {
		if (!existsSync(join(root, 'programs', name, 'main.cpp'))) throw new Error(`README.md names ${name}, which has no programs/${name}/main.cpp`);
		const table = JSON.parse(readFileSync(join(root, 'dialogues', `${name}.json`), 'utf8'));
		return { name, structure, does, examples: examples(table) };
	});
}
