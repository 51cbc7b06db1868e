// The page's description of each program, taken from its folder when the
// site is built: programs/<name>/about.json gives its place in the course,
// its group and the paragraph that says what it does; its table
// (programs/<name>/dialogues.json) gives the examples.
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';

import { readTable } from './tables.mjs';

function examples(table) {
	const chosen = table.cases.filter((c) => c.example === true);
	return (chosen.length ? chosen : table.cases.slice(0, 3)).map((c) => ({
		name: c.name,
		why: c.why,
		input: c.input,
	}));
}

// Every folder of programs/ with a main.cpp, in the order of the course.
export function programFolders(root) {
	const dir = join(root, 'programs');
	const found = [];
	for (const name of readdirSync(dir).sort()) {
		if (!existsSync(join(dir, name, 'main.cpp'))) continue;
		const file = join(dir, name, 'about.json');
		const about = JSON.parse(readFileSync(file, 'utf8'));
		for (const key of ['group', 'structure', 'summary'])
			if (typeof about[key] !== 'string') throw new Error(`${file}: "${key}" must be a string`);
		if (!Number.isInteger(about.order)) throw new Error(`${file}: "order" must be a whole number`);
		found.push({ name, ...about });
	}
	if (found.length === 0) throw new Error(`${dir} holds no program`);
	return found.sort((a, b) => a.order - b.order || (a.name < b.name ? -1 : 1));
}

export function programsData(root) {
	return programFolders(root).map(({ name, group, structure, summary }) => {
		const file = join('programs', name, 'dialogues.json');
		const table = readTable(readFileSync(join(root, file)), file);
		// A starter (starter.cpp) for the page's "Write it yourself".
		const starter = existsSync(join(root, 'programs', name, 'starter.cpp'));
		return { name, group, structure, does: summary, examples: examples(table), starter };
	});
}
