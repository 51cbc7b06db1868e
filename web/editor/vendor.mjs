// The editor's libraries as the site serves them, without a bundler: each
// package's ES module copied from node_modules to editor/vendor/, and the
// import map entries that name them.  Only the packages the editor imports,
// and what they import in turn, are taken, each with its licence.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', 'node_modules');

// The packages editor.js imports by name.
export const ENTRIES = ['@codemirror/state', '@codemirror/view', '@codemirror/language', '@codemirror/commands', '@codemirror/lang-cpp', '@codemirror/lint'];

function entryFile(name) {
	const dir = join(modules, name);
	const meta = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
	const exported = meta.exports?.['.'] ?? meta.exports;
	const file = (typeof exported === 'string' ? exported : exported?.import ?? exported?.default) ?? meta.module;
	if (typeof file !== 'string') throw new Error(`${name}: no ES module`);
	return { dir, file: join(dir, file), meta };
}

// The bare names a module imports (import ... from 'x', import 'x', export ... from 'x').
function imports(text) {
	return [...text.matchAll(/(?:^|[\s;])(?:import|export)\b[^'"]*?\bfrom\s*['"]([^'"./][^'"]*)['"]|(?:^|[\s;])import\s*['"]([^'"./][^'"]*)['"]/g)].map((m) => m[1] ?? m[2]);
}

// Writes OUT/vendor/<package>.js and its licence; returns the import map's
// entries, relative to the site's root, and the packages with their licences.
export function vendorEditor(out, prefix = './editor/vendor/') {
	mkdirSync(join(out, 'vendor'), { recursive: true });
	const map = {};
	const licences = [];
	const pending = [...ENTRIES];
	while (pending.length) {
		const name = pending.shift();
		if (name in map) continue;
		const { dir, file, meta } = entryFile(name);
		const text = readFileSync(file, 'utf8').replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
		const flat = name.replace(/^@/, '').replace('/', '-');
		writeFileSync(join(out, 'vendor', `${flat}.js`), text);
		map[name] = `${prefix}${flat}.js`;
		const licence = ['LICENSE', 'LICENSE.md', 'LICENSE.txt'].map((f) => join(dir, f)).find(existsSync);
		if (!licence) throw new Error(`${name}: no licence file`);
		licences.push({ name: `${name} ${meta.version} (${meta.license})`, text: readFileSync(licence, 'utf8') });
		pending.push(...imports(text));
	}
	writeFileSync(join(out, 'vendor', 'NOTICES.txt'), licences.map(({ name, text }) => `${'='.repeat(78)}\n${name}\n${'='.repeat(78)}\n\n${text}\n`).join('\n'));
	return { imports: map, packages: licences.map((l) => l.name) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const out = process.argv[2];
	if (!out) {
		console.error('usage: node vendor.mjs OUT_DIR');
		process.exit(2);
	}
	const { imports: map } = vendorEditor(out);
	console.log(JSON.stringify(map, null, 1));
}
