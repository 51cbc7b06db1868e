// Builds programs as the page builds an edited one, under Node 18 or later:
// parsed by clang, traced by instrument.mjs, compiled and linked against
// the runtime that build-runtime.mjs made, then passed through Asyncify so
// that any engine can run them.
//
//   node build-program.mjs RUNTIME_DIR OUT_DIR NAME=MAIN_CPP[=SHOWN_PATH]...
//
// For each NAME it writes OUT_DIR/NAME.wasm and OUT_DIR/NAME.json (the
// metadata the page reads), and OUT_DIR/traced/NAME.cpp; SHOWN_PATH (by
// default programs/NAME/main.cpp) is the path the metadata gives.  A
// failure names the file and line, as a compiler does, and exits 1.
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {asyncify} from './asyncify.mjs';
import {build, loadToolchain, parse} from './clang.mjs';
import {Failure, instrument, metadataText} from './instrument.mjs';

export function readRuntime(dir) {
	return Object.fromEntries(readdirSync(dir).map((name) => [name, readFileSync(join(dir, name))]));
}

// Resolves to {wasm, meta, traced, notes, diagnostics}; throws an Error
// whose message reads as the compiler's would.
export async function buildProgram(toolchain, runtime, {program, path, shownPath}) {
	const source = readFileSync(path);
	const parsed = await parse(toolchain, runtime, source);
	// The compiler's words name main.cpp; the file here is `path`.
	const words = (text) => text.replaceAll('main.cpp:', `${path}:`);
	if (!parsed.ok)
		throw new Error(words(parsed.diagnostics));
	let traced;
	try {
		traced = instrument({source, ast: parsed.ast, program, sourcePath: path, shownPath});
	} catch (error) {
		if (error instanceof Failure)
			throw new Error(`${path}:${error.message}`);
		throw error;
	}
	const built = await build(toolchain, runtime, traced.traced);
	if (!built.ok)
		throw new Error(built.diagnostics);
	return {
		wasm: await asyncify(built.wasm),
		meta: traced.meta,
		traced: traced.traced,
		notes: traced.notes,
		diagnostics: words(parsed.diagnostics) + built.diagnostics,
	};
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const [runtimeDir, out, ...specs] = process.argv.slice(2);
	if (!runtimeDir || !out || specs.length === 0) {
		console.error('usage: node build-program.mjs RUNTIME_DIR OUT_DIR NAME=MAIN_CPP[=SHOWN_PATH]...');
		process.exit(2);
	}
	const runtime = readRuntime(runtimeDir);
	const toolchain = await loadToolchain();
	mkdirSync(join(out, 'traced'), {recursive: true});
	for (const spec of specs) {
		const [program, path, shownPath = `programs/${program}/main.cpp`] = spec.split('=');
		try {
			const built = await buildProgram(toolchain, runtime, {program, path: resolve(path), shownPath});
			process.stderr.write(built.diagnostics);
			for (const {line, message} of built.notes)
				console.error(`${resolve(path)}:${line}: note: ${message}`);
			writeFileSync(join(out, 'traced', `${program}.cpp`), built.traced);
			writeFileSync(join(out, `${program}.json`), metadataText(built.meta));
			writeFileSync(join(out, `${program}.wasm`), built.wasm);
		} catch (error) {
			console.error(error.message);
			process.exit(1);
		}
	}
}
