// Makes what every compile in the page starts from, with the same pinned
// toolchain the page runs: the runtime library (the console, its standard
// streams and the trace's ring) and the precompiled prelude (the console's
// header and the trace's steps).  Runs under Node 18 or later:
//
//   node runtime.mjs OUT_DIR
//
// OUT_DIR gets libengine.a, prelude.pch and the headers they were made from
// (console, trace.h, prelude.h), which are all a compile needs of the
// project's own.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { engineRoot, languageOptions, loadToolchain, optimiseOptions } from '../compiler/clang.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const root = join(web, '..');

// The files of the project's own that go into the runtime, by their name
// under /engine.
export const headers = {
	console: join(root, 'console', 'console'),
	'trace.h': join(web, 'engine', 'trace.h'),
	'prelude.h': join(web, 'compiler', 'prelude.h'),
};
const sources = {
	'console.cpp': join(root, 'console', 'console.cpp'),
	'standard.cpp': join(root, 'console', 'standard.cpp'),
	'runtime.cpp': join(web, 'engine', 'runtime.cpp'),
};

function read(files) {
	return Object.fromEntries(Object.entries(files).map(([name, path]) => [name, readFileSync(path)]));
}

async function step(toolchain, what, command, args, files) {
	const result = await toolchain.run(command, args, files);
	if (result.status !== 0) throw new Error(`${what} failed:\n${result.stderr}`);
	return result.files;
}

export async function buildRuntime(toolchain) {
	const engine = read(headers);
	const tree = () => ({ [engineRoot]: { ...engine }, ...read(sources) });
	const common = [...languageOptions, ...optimiseOptions, `-I/${engineRoot}`];

	// The console's lost-output message names the program; in the page no
	// write is ever lost, so one name serves every program.  The floating
	// digits come from the C library's printf: the same digits as to_chars
	// (the native test suite checks both ways), in a quarter of the size.
	const objects = {};
	for (const name of Object.keys(sources)) {
		const object = name.replace(/\.cpp$/, '.o');
		const files = await step(
			toolchain,
			`compiling ${name}`,
			'clang++',
			[...common, '-DCONSOLE_PROGRAM_NAME="program"', '-DCONSOLE_FLOATING_SNPRINTF', '-c', name, '-o', object],
			tree(),
		);
		objects[object] = files[object];
	}
	const archived = await step(toolchain, 'archiving', 'ar', ['rcs', 'libengine.a', ...Object.keys(objects)], objects);

	const pch = await step(
		toolchain,
		'precompiling the prelude',
		'clang++',
		[...common, '-x', 'c++-header', `/${engineRoot}/prelude.h`, '-o', 'prelude.pch'],
		{ [engineRoot]: { ...engine } },
	);
	return { ...engine, 'libengine.a': archived['libengine.a'], 'prelude.pch': pch['prelude.pch'] };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const out = process.argv[2];
	if (!out) {
		console.error('usage: node runtime.mjs OUT_DIR');
		process.exit(2);
	}
	const toolchain = await loadToolchain();
	const files = await buildRuntime(toolchain);
	mkdirSync(out, { recursive: true });
	for (const [name, bytes] of Object.entries(files)) writeFileSync(join(out, name), bytes);
}
