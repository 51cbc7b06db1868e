// From a main.cpp to a module the worker runs, as the page does it for an
// edited program and the site's build for the prebuilt ones: parse (the
// compiler's errors and warnings), trace (instrument.mjs), compile and link
// against the runtime, and for engines without JSPI, Asyncify.
import { build, parse } from './clang.mjs';
import { Failure, findMain, instrument, tracedHead } from './instrument.mjs';
import { choosePrelude, preludesFile } from './preludes.mjs';

// A diagnostic as clang words it: "main.cpp:17:11: error: expected ';'".
const DIAGNOSTIC = /^(.*?):(\d+):(\d+): (fatal error|error|warning|note|remark): (.*)$/;

// Clang's text as a list of {file, line, column, severity, message, text},
// where `text` is the whole of it as clang printed it (the source line and
// the caret under it included) and `notes` the notes that follow.  Lines
// that are no diagnostic (a linker's complaint) make one of their own.
export function diagnostics(text) {
	const list = [];
	let current = null;
	for (const line of text.split('\n')) {
		const match = DIAGNOSTIC.exec(line);
		if (match) {
			const [, file, row, column, severity, message] = match;
			const item = {
				file,
				line: Number(row),
				column: Number(column),
				severity: severity === 'fatal error' ? 'error' : severity,
				message,
				text: line,
				notes: [],
			};
			if (item.severity === 'note' && current) {
				current.notes.push(item);
				current.text += `\n${line}`;
			} else {
				list.push(item);
				current = item;
			}
		} else if (/^\d+ (error|warning)s? generated\.$/.test(line) || /^\d+ warnings? and \d+ errors? generated\.$/.test(line)) {
			current = null;
		} else if (line.trim() !== '') {
			if (current) {
				current.text += `\n${line}`;
			} else {
				current = {
					file: null,
					line: 0,
					column: 0,
					severity: /error/.test(line) ? 'error' : 'warning',
					message: line,
					text: line,
					notes: [],
				};
				list.push(current);
			}
		}
	}
	return list;
}

// The largest main.cpp compiled, which bounds the compiler's memory: it
// grows with the file and its trace (bench/compiler-memory.mjs: a course's
// program, of a few KiB, adds some 50 MB to the toolchain's 490 MB; 16 KiB
// of small functions, every line traced, takes it to about 1 GB).
export const MAX_SOURCE_BYTES = 16 * 1024;

// What a program runs with when the tracer cannot follow it: main as it
// stands, with a trace of no locals that never steps.
function untraced(source, sourcePath) {
	const head = tracedHead(sourcePath);
	const bytes = new Uint8Array(head.length + source.length);
	bytes.set(new TextEncoder().encode(head));
	bytes.set(source, head.length);
	return bytes;
}

// An error of the whole file, said at its first line as clang says one.
function wholeFileError(message) {
	return { file: 'main.cpp', line: 1, column: 1, severity: 'error', message, text: `main.cpp:1:1: error: ${message}`, notes: [] };
}

// `source`: main.cpp's bytes; `traced`: false to build it without the
// tracer.  `stage(name)` hears of each step as it
// starts ('parsing', 'tracing', 'compiling', 'asyncify').  `asyncify`:
// null for JSPI, or the pass (asyncify.mjs) to run.  Resolves to
// {ok, wasm, meta, traced, diagnostics, untraced, notes}:
// - ok false: the compiler's errors are in `diagnostics` (a program with no
//   main among them) and nothing runs;
// - untraced: null, or {line, message} for the form the tracer could not
//   follow (the module then runs without a trace);
// - notes: locals the trace leaves out, [{line, message}].
export async function compileProgram({
	toolchain,
	runtime,
	source,
	program,
	shownPath,
	sourcePath = 'main.cpp',
	asyncify = null,
	warnings = [],
	traced: trace = true,
	stage = () => {},
}) {
	if (source.length > MAX_SOURCE_BYTES) {
		const message = `the program is ${Math.ceil(source.length / 1024)} KiB long, and the page compiles at most ${MAX_SOURCE_BYTES / 1024} KiB`;
		return { ok: false, wasm: null, meta: null, diagnostics: [wholeFileError(message)], untraced: null, notes: [] };
	}
	stage('parsing');
	const prelude = choosePrelude(JSON.parse(new TextDecoder().decode(runtime[preludesFile])), new TextDecoder().decode(source));
	const parsed = await parse(toolchain, runtime, source, prelude, warnings);
	const found = diagnostics(parsed.diagnostics);
	if (!parsed.ok) return { ok: false, wasm: null, meta: null, diagnostics: found, untraced: null, notes: [] };
	// The C library would run a main of its own, which ends with status 71.
	if (findMain(parsed.ast) === null) {
		const missing = wholeFileError('the program has no main function, so there is nothing to run');
		return { ok: false, wasm: null, meta: null, diagnostics: [...found, missing], untraced: null, notes: [] };
	}
	stage('tracing');
	let traced = null;
	let failure = null;
	try {
		if (trace) traced = instrument({ source, ast: parsed.ast, program, sourcePath, shownPath });
	} catch (error) {
		if (!(error instanceof Failure)) throw error;
		failure = { line: error.line, message: error.words };
	}
	stage('compiling');
	const built = await build(toolchain, runtime, traced ? traced.traced : untraced(source, sourcePath), prelude);
	const linked = diagnostics(built.diagnostics);
	if (!built.ok) return { ok: false, wasm: null, meta: null, diagnostics: [...found, ...linked], untraced: failure, notes: [] };
	let wasm = built.wasm;
	if (asyncify) {
		stage('asyncify');
		wasm = await asyncify(wasm);
	}
	const meta = traced
		? traced.meta
		: {
				program,
				path: shownPath,
				source: new TextDecoder().decode(source),
				locals: [],
				sites: [],
				statements: [],
				reads: [],
			};
	return {
		ok: true,
		wasm,
		meta,
		traced: traced ? traced.traced : null,
		diagnostics: [...found, ...linked],
		untraced: failure,
		notes: traced ? traced.notes : [],
	};
}
