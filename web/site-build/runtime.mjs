// Makes what every compile in the page starts from, with the same pinned
// toolchain the page runs: the runtime library (the console, its standard
// streams, the trace's ring and C++ exceptions) and the precompiled
// preludes (compiler/preludes.mjs): the console's header and the trace's
// steps, and the same with the standard library's headers a first course
// includes.  Runs under Node 18 or later:
//
//   node runtime.mjs OUT_DIR
//
// OUT_DIR gets libengine.a, prelude.pch, library.pch, preludes.json and the
// headers they were made from (console, trace.h, prelude.h, library.h),
// which are all a compile needs of the project's own.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { engineRoot, exceptionOptions, languageOptions, loadToolchain, optimiseOptions } from '../compiler/clang.mjs';
import { headerNames, preludes, preludesFile } from '../compiler/preludes.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const root = join(web, '..');

// The files of the project's own that go into the runtime, by their name
// under /engine.
export const headers = {
	console: join(root, 'console', 'console'),
	'trace.h': join(web, 'engine', 'trace.h'),
	'faults.h': join(web, 'engine', 'faults.h'),
	'prelude.h': join(web, 'compiler', 'prelude.h'),
	'library.h': join(web, 'compiler', 'library.h'),
};
const sources = {
	'console.cpp': join(root, 'console', 'console.cpp'),
	'standard.cpp': join(root, 'console', 'standard.cpp'),
	'runtime.cpp': join(web, 'engine', 'runtime.cpp'),
	'exceptions.cpp': join(web, 'engine', 'exceptions.cpp'),
	'library_abort.cpp': join(web, 'engine', 'library_abort.cpp'),
	'library_throw.cpp': join(web, 'engine', 'library_throw.cpp'),
	'terminal.cpp': join(web, 'engine', 'terminal.cpp'),
	'faults.cpp': join(web, 'engine', 'faults.cpp'),
};
// The sources that throw and catch.
const throwing = new Set(['exceptions.cpp', 'library_abort.cpp', 'library_throw.cpp']);
// Where clang finds what #include <name> names.
const includeRoots = ['/usr/include/c++/v1/', '/usr/include/wasm32-wasip1/', '/usr/include/', `/${engineRoot}/`];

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
			[
				...common,
				...(throwing.has(name) ? exceptionOptions : []),
				'-DCONSOLE_PROGRAM_NAME="program"',
				'-DCONSOLE_FLOATING_SNPRINTF',
				'-c',
				name,
				'-o',
				object,
			],
			tree(),
		);
		objects[object] = files[object];
	}
	const archived = await step(toolchain, 'archiving', 'ar', ['rcs', 'libengine.a', ...Object.keys(objects)], objects);

	const built = { ...engine, 'libengine.a': archived['libengine.a'] };
	const list = [];
	for (const { pch, header, options } of preludes) {
		const files = await step(
			toolchain,
			`precompiling ${header}`,
			'clang++',
			[...common, ...options, '-x', 'c++-header', `/${engineRoot}/${header}`, '-MD', '-MF', 'prelude.d', '-o', pch],
			{ [engineRoot]: { ...engine } },
		);
		built[pch] = files[pch];
		list.push({ pch, header, options, headers: headerNames(new TextDecoder().decode(files['prelude.d']), includeRoots) });
	}
	built[preludesFile] = new TextEncoder().encode(`${JSON.stringify(list, null, 1)}\n`);
	return built;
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
