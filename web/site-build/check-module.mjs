// Builds check.wasm, the checker's verdicts for the page, at the site's
// build: exercise-check's own verdict, comparison, screen, table and
// report code (tools/exercise-check/, no process code) and the page's own
// part of it (check/check.cpp, check/platform.cpp), compiled to
// wasm32-wasip1 by the compiler the page runs (compiler/), under Node 18 or
// later, with the headers of nlohmann-json, which reads the tables, from
// INCLUDE_DIR (/usr/include if not given):
//
//   node check-module.mjs OUT_FILE [INCLUDE_DIR]
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { loadToolchain, optimiseOptions, warningOptions } from '../compiler/clang.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const checker = join(web, '..', 'tools', 'exercise-check');
const page = join(web, 'check');

// The checker's files it is made of; their headers stand beside them.
export const checkerSources = ['verdict.cpp', 'difference.cpp', 'screen.cpp', 'table.cpp', 'report.cpp', 'text_report.cpp'];
export const checkerHeaders = ['verdict.h', 'keeper.h', 'difference.h', 'screen.h', 'table.h', 'report.h', 'outcome.h', 'case_limits.h'];
const ownFiles = ['check.cpp', 'platform.cpp', 'platform.h'];

// A directory's files, as the compiler's tree of them.
function tree(dir) {
	const files = {};
	for (const entry of readdirSync(dir, { withFileTypes: true }))
		files[entry.name] = entry.isDirectory() ? tree(join(dir, entry.name)) : readFileSync(join(dir, entry.name));
	return files;
}

export async function buildCheck(toolchain, includeDir = '/usr/include') {
	const files = { 'json-include': { nlohmann: tree(join(includeDir, 'nlohmann')) } };
	for (const name of [...checkerSources, ...checkerHeaders]) files[name] = readFileSync(join(checker, name));
	for (const name of ownFiles) files[name] = readFileSync(join(page, name));
	// One translation unit of them all: the library's headers are read once,
	// not once a file, which takes a third of the time.
	const sources = [...checkerSources, 'check.cpp', 'platform.cpp'];
	files['check-all.cpp'] = new TextEncoder().encode(sources.map((name) => `#include "${name}"\n`).join(''));
	const result = await toolchain.run(
		'clang++',
		[
			'-std=c++20',
			...optimiseOptions,
			...warningOptions,
			'-Werror',
			'-fno-color-diagnostics',
			// WebAssembly's C library has the signals' numbers only when asked.
			'-D_WASI_EMULATED_SIGNAL',
			'-include',
			'platform.h',
			'-isystem',
			'json-include',
			'check-all.cpp',
			'-Wl,--strip-all',
			'-o',
			'check.wasm',
		],
		files,
	);
	if (result.status !== 0 || !(result.files['check.wasm'] instanceof Uint8Array))
		throw new Error(`building the checker's verdicts failed:\n${result.stderr}`);
	return result.files['check.wasm'];
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const [out, includeDir] = process.argv.slice(2);
	if (!out) {
		console.error('usage: node check-module.mjs OUT_FILE [INCLUDE_DIR]');
		process.exit(2);
	}
	writeFileSync(out, await buildCheck(await loadToolchain(), includeDir));
}
