// Clang and LLD built for WebAssembly (npm @yowasp/clang), driven the same
// way under Node, for the site's build and the tests, and in the page's
// compile worker.  Every compile sees one virtual tree: the toolchain's own
// sysroot under /usr, and under /engine the console's header, the trace's
// header, the runtime library and the precompiled prelude that the site's
// build made from the same pinned toolchain (site-build/runtime.mjs).
//
// A program is one main.cpp: it is parsed once for its syntax tree (the
// tracer's input, instrument.mjs) and the traced copy is compiled and
// linked against the runtime library.

import { concat } from '../engine/wasi.mjs';

// What main.cpp is compiled with.  The warnings are those of the native
// build, so an edit sees what the project's own code would be told.
// libc++'s headers without what they include only for older code: the
// prelude is half the size and builds four times as fast.
export const languageOptions = ['-std=c++20', '-D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES'];
// Catching exceptions, by WebAssembly's own (engine/exceptions.cpp), for
// the programs over the standard library: a program over the console alone
// is built without, as its landing pads would double its size.  A throw
// without them still ends the run with its words.
export const exceptionOptions = ['-fwasm-exceptions'];
export const warningOptions = ['-Wall', '-Wextra', '-Wpedantic', '-Wconversion', '-Wshadow'];
export const optimiseOptions = ['-Oz', '-DNDEBUG'];

// Where the files the site's build made are seen by the compiler.
export const engineRoot = 'engine';
const includeOptions = [`-I/${engineRoot}`];

// What main must be seen to export to the worker, and the size of the stack.
export const linkOptions = [
	'-Wl,--export=engine_trace_state',
	'-Wl,--export=engine_trace_layout',
	'-Wl,--export=engine_trace_wrote',
	'-Wl,--export=engine_asyncify_data',
	'-Wl,-z,stack-size=65536',
	'-Wl,--strip-all',
];

// Loads the toolchain.  `progress({doneLength, totalLength})` hears of the
// bytes fetched the first time.  Resolves to {run}: run(command, args,
// files) runs 'clang++', 'clang' or an LLVM tool on a tree of files and
// resolves to {files, stdout, stderr, status}.
export async function loadToolchain({ bundle, progress } = {}) {
	const clang = await import(bundle ?? '@yowasp/clang');
	// The first run fetches and compiles the toolchain's modules; a run
	// with no arguments does only that.
	await clang.commands['clang++'](null, {}, { fetchProgress: progress ?? (() => {}) });
	return {
		async run(command, args, files) {
			const out = [];
			const err = [];
			const options = {
				stdout: (bytes) => bytes && out.push(bytes),
				stderr: (bytes) => bytes && err.push(bytes),
				decodeASCII: false,
			};
			let tree;
			let status = 0;
			try {
				tree = await (command === 'clang++' || command === 'clang'
					? clang.commands[command](args, files, options)
					: clang.runLLVM([command, ...args], files, options));
			} catch (error) {
				if (!(error instanceof clang.Exit)) throw error;
				status = error.code;
				tree = error.files;
			}
			return { files: tree, stdout: concat(out), stderr: text(concat(err)), status };
		},
	};
}

export function text(bytes) {
	return new TextDecoder().decode(bytes);
}

// The tree a program's compile sees: main.cpp at the top and the engine's
// files under /engine.  `engine` maps file names to their bytes.
function tree(engine, files) {
	return { ...files, [engineRoot]: { ...engine } };
}

// Parses main.cpp over `prelude` ({pch, options}: preludes.mjs;
// `warnings`: more -W options); resolves to {ast, diagnostics, ok}, where `ast` is clang's
// JSON syntax tree of main.cpp's own declarations (the prelude's are not
// dumped) and `diagnostics` the compiler's words.
export async function parse(toolchain, engine, source, prelude, warnings = []) {
	const result = await toolchain.run(
		'clang++',
		[
			// The prelude was made with the options of the build.
			...languageOptions,
			...prelude.options,
			...optimiseOptions,
			...warningOptions,
			...warnings,
			...includeOptions,
			'-include-pch',
			`/${engineRoot}/${prelude.pch}`,
			'-fsyntax-only',
			'-fno-color-diagnostics',
			'-Xclang',
			'-ast-dump=json',
			'main.cpp',
		],
		tree(engine, { 'main.cpp': source }),
	);
	const ok = result.status === 0;
	return {
		ok,
		ast: ok ? JSON.parse(text(result.stdout)) : null,
		diagnostics: result.stderr,
	};
}

// Compiles the traced copy `traced` (over the prelude, which holds trace.h,
// with a #line pointing back to main.cpp) and links it; resolves to {wasm, diagnostics,
// ok}.
export async function build(toolchain, engine, traced, prelude) {
	const result = await toolchain.run(
		'clang++',
		[
			...languageOptions,
			...prelude.options,
			...optimiseOptions,
			...includeOptions,
			'-include-pch',
			`/${engineRoot}/${prelude.pch}`,
			'-fno-color-diagnostics',
			'traced.cpp',
			`/${engineRoot}/libengine.a`,
			...linkOptions,
			'-o',
			'main.wasm',
		],
		tree(engine, { 'traced.cpp': traced }),
	);
	const ok = result.status === 0 && result.files['main.wasm'] instanceof Uint8Array;
	return { ok, wasm: ok ? result.files['main.wasm'] : null, diagnostics: result.stderr };
}
