// Builds programs as the page builds an edited one, under Node 18 or later:
// parsed by clang, traced by compiler/instrument.mjs, compiled and linked
// against the runtime that runtime.mjs made, then passed through Asyncify
// so that any engine can run them.
//
//   node modules.mjs RUNTIME_DIR OUT_DIR [-Wno-...] [--traced=DIR] [--untraced] NAME=MAIN_CPP[=SHOWN_PATH]...
//
// --untraced builds main as it stands, with a trace that never steps: the
// benchmark's measure of what the trace costs.
// For each NAME it writes OUT_DIR/NAME.wasm and OUT_DIR/NAME.json (the
// metadata the page reads), and with --traced=DIR the traced copy as
// DIR/NAME.cpp; SHOWN_PATH (by default programs/NAME/main.cpp) is the path
// the metadata gives.  A
// failure names the file and line, as a compiler does, and exits 1.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { asyncify } from '../compiler/asyncify.mjs';
import { loadToolchain } from '../compiler/clang.mjs';
import { compileProgram } from '../compiler/compile.mjs';
import { metadataText } from '../compiler/instrument.mjs';

export function readRuntime(dir) {
	return Object.fromEntries(readdirSync(dir).map((name) => [name, readFileSync(join(dir, name))]));
}

// Resolves to {wasm, meta, traced, warnings}; throws an Error whose message
// reads as the compiler's would, naming `path`.
export async function buildProgram(toolchain, runtime, { program, path, shownPath, warnings = [], traced = true }) {
	const source = readFileSync(path);
	const built = await compileProgram({ toolchain, runtime, source, program, shownPath, sourcePath: path, asyncify, warnings, traced });
	const words = (list) => list.map((d) => d.text.replaceAll('main.cpp:', `${path}:`)).join('\n');
	if (!built.ok) throw new Error(words(built.diagnostics));
	if (built.untraced && traced) throw new Error(`${path}:${built.untraced.line}: ${built.untraced.message}`);
	const notes = built.notes.map(({ line, message }) => `${path}:${line}: note: ${message}`);
	return { wasm: built.wasm, meta: built.meta, traced: built.traced, warnings: [words(built.diagnostics), ...notes].filter(Boolean) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const [runtimeDir, out, ...rest] = process.argv.slice(2);
	const warnings = rest.filter((a) => a.startsWith('-W'));
	const traced = !rest.includes('--untraced');
	const tracedDir = rest.find((a) => a.startsWith('--traced='))?.slice('--traced='.length) ?? null;
	const specs = rest.filter((a) => !a.startsWith('-'));
	if (!runtimeDir || !out || specs.length === 0) {
		console.error('usage: node modules.mjs RUNTIME_DIR OUT_DIR [-Wno-...] [--traced=DIR] [--untraced] NAME=MAIN_CPP[=SHOWN_PATH]...');
		process.exit(2);
	}
	const runtime = readRuntime(runtimeDir);
	const toolchain = await loadToolchain();
	mkdirSync(out, { recursive: true });
	if (tracedDir) mkdirSync(tracedDir, { recursive: true });
	for (const spec of specs) {
		const [program, path, shownPath = `programs/${program}/main.cpp`] = spec.split('=');
		try {
			const built = await buildProgram(toolchain, runtime, { program, path: resolve(path), shownPath, warnings, traced });
			for (const warning of built.warnings) console.error(warning);
			if (tracedDir && built.traced) writeFileSync(join(tracedDir, `${program}.cpp`), built.traced);
			writeFileSync(join(out, `${program}.json`), metadataText(built.meta));
			writeFileSync(join(out, `${program}.wasm`), built.wasm);
		} catch (error) {
			console.error(error.message);
			process.exit(1);
		}
	}
}
