// The toolchain's part of the site, for the page's editor: the compiler,
// its sysroot trimmed to what a program of the console can use, the
// runtime and prelude the build made, Binaryen for engines without JSPI,
// the checker's verdicts for Check (check/), and the licence notices
// (notices/).  Each large file also goes out brotli-compressed beside
// itself (NAME.br), for a server that sends it so (serve.mjs does).  The
// compile worker is bundled into the same folder by site.mjs.
//
//   node toolchain.mjs compiler OUT_DIR                     the compiler's part (clang/)
//   node toolchain.mjs rest RUNTIME_DIR CHECK_WASM OUT_DIR  the rest, at the same time
//   node toolchain.mjs manifest OUT_DIR                     the manifest, once both are there
//
// Compressing the compiler takes a minute or two; a .br whose source has
// not changed since is kept.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { brotliCompressSync, constants } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'package.json'));
// The package's main module is gen/bundle.js, beside its WebAssembly.
const clangDir = dirname(require.resolve('@yowasp/clang'));
const binaryenDir = dirname(require.resolve('binaryen'));

const runtimeFiles = ['console', 'trace.h', 'faults.h', 'prelude.h', 'prelude.pch', 'preludes.json', 'libengine.a'];
// The prelude of the programs over the standard library, fetched apart
// (compile-worker.js): it is larger than the rest of the runtime together.
const libraryFiles = ['library.h', 'library.pch'];

// What of the sysroot a compile can read: the C and C++ headers for
// WebAssembly and Clang's own standard C headers, the static libraries and
// the start file of a command.  Left out: the C++03 copies of libc++'s
// headers, the intrinsics of other processors, the sanitizers, GPU and
// shading languages, shared libraries.
function kept(name) {
	if (name.startsWith('include/c++/v1/')) return !name.startsWith('include/c++/v1/__cxx03/');
	if (name.startsWith('include/wasm32-wasip1/')) return true;
	if (/^include\/[^/]+\.h$/.test(name))
		return /^include\/(__float_\w+|__stdarg_\w+|__stddef_\w+|float|inttypes|iso646|limits|std\w+|tgmath|unwind|varargs|wasm_simd128)\.h$/.test(
			name,
		);
	if (name.startsWith('lib/wasm32-wasip1/')) return /(\.a|crt1-command\.o)$/.test(name);
	return name === 'lib/wasm32-unknown-wasip1/libclang_rt.builtins.a';
}

// A tar of the kept entries of `tar`, block for block.
function trimTar(tar) {
	const out = [];
	let at = 0;
	while (at + 512 <= tar.length && tar[at] !== 0) {
		const header = tar.subarray(at, at + 512);
		const name = new TextDecoder().decode(header.subarray(0, 100)).replace(/\0.*$/s, '');
		const size = parseInt(new TextDecoder().decode(header.subarray(124, 136)).replace(/\0.*$/s, '').trim() || '0', 8);
		const blocks = 512 + Math.ceil(size / 512) * 512;
		// Every folder stays: the reader makes a file's folders from them.
		const folder = header[156] === 0x35;
		if (folder || kept(name)) out.push(tar.subarray(at, at + blocks));
		at += blocks;
	}
	out.push(new Uint8Array(1024));
	return Buffer.concat(out);
}

function compress(bytes) {
	const quality = bytes.length > 16 << 20 ? 10 : 11;
	return brotliCompressSync(bytes, {
		params: {
			[constants.BROTLI_PARAM_QUALITY]: quality,
			[constants.BROTLI_PARAM_LGWIN]: 24,
			[constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
		},
	});
}

// Compresses `path` to path.br unless the .br of the same bytes is there
// from an earlier build (its hash is in path.br.sha256).
function compressOnce(path) {
	const bytes = readFileSync(path);
	const hash = createHash('sha256').update(bytes).digest('hex');
	const stamp = `${path}.br.sha256`;
	if (existsSync(`${path}.br`) && existsSync(stamp) && readFileSync(stamp, 'utf8') === hash) return readFileSync(`${path}.br`).length;
	const packed = compress(bytes);
	writeFileSync(`${path}.br`, packed);
	writeFileSync(stamp, hash);
	return packed.length;
}

function thread(paths) {
	return new Promise((resolve, reject) => {
		const worker = new Worker(fileURLToPath(import.meta.url), { workerData: { paths } });
		worker.once('message', resolve);
		worker.once('error', reject);
	});
}

// The compiler's part, which depends on the pinned package alone and so
// can be made while the programs are built: its modules, its trimmed
// sysroot and its bundle, compressed.
async function layOutCompiler(out) {
	mkdirSync(join(out, 'clang'), { recursive: true });
	const wasm = readdirSync(clangDir).filter((f) => f.endsWith('.wasm'));
	for (const f of wasm) copyFileSync(join(clangDir, f), join(out, 'clang', f));
	const tar = trimTar(readFileSync(join(clangDir, 'llvm-resources.tar')));
	writeFileSync(join(out, 'clang', 'llvm-resources.tar'), tar);
	// The bundle's progress counts against the size of what it fetches.
	const size = tar.length + wasm.reduce((n, f) => n + readFileSync(join(clangDir, f)).length, 0);
	const bundle = readFileSync(join(clangDir, 'bundle.js'), 'utf8');
	const sized = bundle.replace(/^var totalSize = \d+;$/m, `var totalSize = ${size};`);
	if (sized === bundle) throw new Error('bundle.js: no totalSize to set');
	writeFileSync(join(out, 'clang', 'bundle.js'), sized);
	// The largest on a thread of its own.
	const files = [...wasm, 'llvm-resources.tar', 'bundle.js'].map((f) => join(out, 'clang', f));
	const largest = join(out, 'clang', 'llvm.core.wasm');
	const [first, rest] = await Promise.all([thread([largest]), thread(files.filter((f) => f !== largest))]);
	const packed = [...first, ...rest].reduce((n, p) => n + p, 0);
	writeFileSync(join(out, 'clang', 'sizes.json'), `${JSON.stringify({ size, transfer: packed })}\n`);
}

// The rest: the runtime and prelude, Binaryen, the checker's verdicts and
// the notices; their sizes go to rest.json for the manifest.
async function layOut(runtimeDir, checkWasm, out) {
	for (const dir of ['runtime', 'binaryen']) mkdirSync(join(out, dir), { recursive: true });
	for (const f of [...runtimeFiles, ...libraryFiles]) copyFileSync(join(runtimeDir, f), join(out, 'runtime', f));
	copyFileSync(join(binaryenDir, 'index.js'), join(out, 'binaryen', 'index.js'));
	copyFileSync(checkWasm, join(out, 'check.wasm'));

	const notices = readdirSync(join(here, 'notices'))
		.sort()
		.map((f) => [f.replace(/\.txt$/, ''), readFileSync(join(here, 'notices', f), 'utf8')]);
	notices.push(['binaryen (npm binaryen, Apache-2.0)', readFileSync(join(binaryenDir, 'LICENSE'), 'utf8')]);
	writeFileSync(
		join(out, 'NOTICES.txt'),
		notices.map(([name, text]) => `${'='.repeat(78)}\n${name}\n${'='.repeat(78)}\n\n${text}\n`).join('\n'),
	);

	const compressed = [
		...[...runtimeFiles, ...libraryFiles].map((f) => join(out, 'runtime', f)),
		join(out, 'binaryen', 'index.js'),
		join(out, 'check.wasm'),
	];
	const sizes = new Map(compressed.map((p, i) => [p, i]));
	const packed = await thread(compressed);
	const size = (f) => readFileSync(join(out, f)).length;
	const transfer = (f) => packed[sizes.get(join(out, f))];
	const rest = {
		runtime: runtimeFiles.map((f) => ({ name: f, size: size(`runtime/${f}`), transfer: transfer(`runtime/${f}`) })),
		library: libraryFiles.map((f) => ({ name: f, size: size(`runtime/${f}`), transfer: transfer(`runtime/${f}`) })),
		binaryen: { size: size('binaryen/index.js'), transfer: transfer('binaryen/index.js') },
		check: { size: size('check.wasm'), transfer: transfer('check.wasm') },
	};
	writeFileSync(join(out, 'rest.json'), `${JSON.stringify(rest)}\n`);
}

// What the page fetches when Edit is first chosen, and its transfer.
function writeManifest(out) {
	const compiler = JSON.parse(readFileSync(join(out, 'clang', 'sizes.json'), 'utf8'));
	const manifest = { compiler, ...JSON.parse(readFileSync(join(out, 'rest.json'), 'utf8')) };
	writeFileSync(join(out, 'manifest.json'), `${JSON.stringify(manifest, null, 1)}\n`);
	const mb = (n) => (n / 1e6).toFixed(1);
	const runtimeTransfer = manifest.runtime.reduce((n, f) => n + f.transfer, 0);
	const libraryTransfer = manifest.library.reduce((n, f) => n + f.transfer, 0);
	console.log(
		`toolchain in ${out}: compiler ${mb(compiler.transfer)} MB, runtime ${mb(runtimeTransfer)} MB ` +
			`(and ${mb(libraryTransfer)} MB for the standard library's prelude), ` +
			`binaryen ${mb(manifest.binaryen.transfer)} MB brotli`,
	);
}

if (!isMainThread) {
	parentPort.postMessage(workerData.paths.map((p) => compressOnce(p)));
} else if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const [what, ...args] = process.argv.slice(2);
	if (what === 'compiler' && args.length === 1) {
		await layOutCompiler(args[0]);
	} else if (what === 'rest' && args.length === 3) {
		await layOut(args[0], args[1], args[2]);
	} else if (what === 'manifest' && args.length === 1) {
		writeManifest(args[0]);
	} else {
		console.error(
			'usage: node toolchain.mjs compiler OUT_DIR | node toolchain.mjs rest RUNTIME_DIR CHECK_WASM OUT_DIR | node toolchain.mjs manifest OUT_DIR',
		);
		process.exit(2);
	}
}
