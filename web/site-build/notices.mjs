// The licence notices of the packages the editor's bundle holds: the ones
// editor.js imports and what they import in turn, each with its licence
// file from node_modules.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', 'node_modules');

// The packages editor.js imports by name.
const ENTRIES = ['@codemirror/state', '@codemirror/view', '@codemirror/language', '@codemirror/commands', '@codemirror/lang-cpp', '@codemirror/lint', '@lezer/highlight'];

function entryFile(name) {
	const dir = join(modules, name);
	const meta = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
	const exported = meta.exports?.['.'] ?? meta.exports;
	const file = (typeof exported === 'string' ? exported : (exported?.import ?? exported?.default)) ?? meta.module;
	if (typeof file !== 'string') throw new Error(`${name}: no ES module`);
	return { dir, file: join(dir, file), meta };
}

// The bare names a module imports (import ... from 'x', import 'x', export ... from 'x').
function imports(text) {
	return [...text.matchAll(/(?:^|[\s;])(?:import|export)\b[^'"]*?\bfrom\s*['"]([^'"./][^'"]*)['"]|(?:^|[\s;])import\s*['"]([^'"./][^'"]*)['"]/g)].map((m) => m[1] ?? m[2]);
}

export function editorNotices() {
	const seen = new Set();
	const licences = [];
	const pending = [...ENTRIES];
	while (pending.length) {
		const name = pending.shift();
		if (seen.has(name)) continue;
		seen.add(name);
		const { dir, file, meta } = entryFile(name);
		const licence = ['LICENSE', 'LICENSE.md', 'LICENSE.txt'].map((f) => join(dir, f)).find(existsSync);
		if (!licence) throw new Error(`${name}: no licence file`);
		licences.push({ name: `${name} ${meta.version} (${meta.license})`, text: readFileSync(licence, 'utf8') });
		pending.push(...imports(readFileSync(file, 'utf8')));
	}
	return licences.map(({ name, text }) => `${'='.repeat(78)}\n${name}\n${'='.repeat(78)}\n\n${text}\n`).join('\n');
}
