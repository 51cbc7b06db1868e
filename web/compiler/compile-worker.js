// The page's compiler, in a module worker of its own: loads the toolchain
// once (the compiler, the runtime and prelude, and Binaryen where the
// engine has no JSPI), then builds each edited program it is sent.  The
// site's build bundles it with the modules it imports into the site's
// toolchain/ folder, where the files it fetches stand.
//
// Page → worker:
//   {type: 'prepare'}                      load the toolchain now
//   {type: 'compile', id, program, shownPath, source: Uint8Array, hold?}
//       hold: a stage to stop at for good, for the browser tests of
//       Cancel (the page never sends it)
// Worker → page:
//   {type: 'progress', stage, done, total, transfer}
//       stage: 'fetching' (done and total in bytes of the compiler and
//       runtime as they unpack; transfer: what that is over the wire) or
//       'starting'
//   {type: 'ready', mode}                  'jspi' or 'asyncify'
//   {type: 'stage', id, stage}             'library' (fetching the standard
//                                          library's prelude), 'parsing',
//                                          'tracing', 'compiling', 'asyncify'
//   {type: 'compiled', id, ok, wasm, mode, meta, diagnostics, untraced, notes, ms}
//   {type: 'error', id, message}           the toolchain failed (not the program)
import { loadToolchain } from './clang.mjs';
import { compileProgram } from './compile.mjs';
import { choosePrelude, preludesFile } from './preludes.mjs';
import { hasJspi } from '../engine/wasi.mjs';

const here = (file) => new URL(file, import.meta.url).href;

async function fetchBytes(url, onBytes) {
	const response = await fetch(url);
	if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
	const reader = response.body.getReader();
	const chunks = [];
	let length = 0;
	for (;;) {
		const { done, value } = await reader.read();
		if (done) break;
		chunks.push(value);
		length += value.length;
		onBytes(value.length);
	}
	const bytes = new Uint8Array(length);
	let at = 0;
	for (const c of chunks) {
		bytes.set(c, at);
		at += c.length;
	}
	return bytes;
}

async function prepare(post) {
	const manifest = await (await fetch(here('manifest.json'))).json();
	const mode = hasJspi() ? 'jspi' : 'asyncify';
	const parts = [manifest.compiler, ...manifest.runtime, ...(mode === 'asyncify' ? [manifest.binaryen] : [])];
	const total = parts.reduce((n, p) => n + p.size, 0);
	const transfer = parts.reduce((n, p) => n + p.transfer, 0);
	let compilerDone = 0;
	let restDone = 0;
	const report = () => post({ type: 'progress', stage: 'fetching', done: compilerDone + restDone, total, transfer });
	report();

	const runtime = {};
	const fetchingRuntime = Promise.all(
		manifest.runtime.map(async ({ name }) => {
			runtime[name] = await fetchBytes(here(`runtime/${name}`), (n) => {
				restDone += n;
				report();
			});
		}),
	);
	let asyncify = null;
	const fetchingBinaryen =
		mode === 'jspi'
			? null
			: (async () => {
					const [{ asyncify: pass }, { default: binaryen }] = await Promise.all([
						import('./asyncify.mjs'),
						// Beside this file on the site, never bundled with it.
						import(here('binaryen/index.js')),
					]);
					restDone += manifest.binaryen.size;
					report();
					asyncify = (wasm) => pass(wasm, { binaryen });
				})();
	const toolchain = await loadToolchain({
		bundle: here('clang/bundle.js'),
		progress: ({ doneLength }) => {
			compilerDone = doneLength;
			report();
			if (doneLength >= manifest.compiler.size) post({ type: 'progress', stage: 'starting', done: total, total, transfer });
		},
	});
	await Promise.all([fetchingRuntime, fetchingBinaryen]);
	post({ type: 'ready', mode });
	// The standard library's prelude is fetched when a compile needs it, or
	// once the first compile is over, so that neither the compiler's start
	// nor an edit over the console waits for it.
	let library = null;
	const fetchLibrary = () =>
		(library ??= Promise.all(
			(manifest.library ?? []).map(async ({ name }) => {
				runtime[name] = await fetchBytes(here(`runtime/${name}`), () => {});
			}),
		).catch((error) => {
			// Tried again by the next compile that needs it.
			library = null;
			throw error;
		}));
	return { toolchain, runtime, asyncify, mode, fetchLibrary };
}

const decoder = new TextDecoder();

let ready = null;
// One compile at a time, in the order asked.
let queue = Promise.resolve();

function post(message, transfer = []) {
	self.postMessage(message, transfer);
}

self.onmessage = ({ data: message }) => {
	if (message.type === 'prepare') {
		ready ??= prepare(post);
		ready.catch((error) => post({ type: 'error', id: null, message: String(error?.message ?? error) }));
	} else if (message.type === 'compile') {
		ready ??= prepare(post);
		queue = queue.then(async () => {
			const { id, program, shownPath, source } = message;
			try {
				const { toolchain, runtime, asyncify, mode, fetchLibrary } = await ready;
				const start = performance.now();
				if (message.hold) {
					post({ type: 'stage', id, stage: message.hold });
					await new Promise(() => {});
				}
				const { pch } = choosePrelude(JSON.parse(decoder.decode(runtime[preludesFile])), decoder.decode(source));
				if (!(pch in runtime)) {
					post({ type: 'stage', id, stage: 'library' });
					await fetchLibrary();
				}
				const built = await compileProgram({
					toolchain,
					runtime,
					source,
					program,
					shownPath,
					asyncify,
					stage: (stage) => post({ type: 'stage', id, stage }),
				});
				const ms = Math.round(performance.now() - start);
				post({ type: 'compiled', id, mode, ms, ...built }, built.wasm ? [built.wasm.buffer] : []);
			} catch (error) {
				post({ type: 'error', id, message: String(error?.message ?? error) });
			}
			ready.then((prepared) => prepared.fetchLibrary()).catch(() => {});
		});
	}
};
