// npm run build: the site into $SITE_DIR, bundled by esbuild (a single
// binary that runs under any Node.js from 18 on).  The plain page:
// index.html with the early start inlined, assets/main.js (the page's
// modules, xterm.js and the list of programs in one file, so that a first
// visit waits for one request), the style sheets, xterm.js's licence,
// engine/ (the worker, bundled with its adapter, and each program's module
// and metadata from $PROGRAMS_DIR) and the service worker that keeps all
// of it for use offline.  Beside it, toolchain/: what Edit fetches (the
// compiler as toolchain.mjs laid it out in $TOOLCHAIN_DIR, the compile
// worker and the editor bundled, each program's table and the notices).
import { build } from 'esbuild';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { editorNotices } from './notices.mjs';
import { writeServiceWorker } from './offline.mjs';
import { programsData } from './programs.mjs';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const root = resolve(web, '..');
const siteDir = resolve(process.env.SITE_DIR ?? join(root, 'build-web', 'site'));
const programsDir = resolve(process.env.PROGRAMS_DIR ?? join(root, 'build-web', 'programs'));
const toolchainDir = resolve(process.env.TOOLCHAIN_DIR ?? join(root, 'build-web', 'toolchain'));
const xterm = join(web, 'node_modules', '@xterm', 'xterm');

if (!existsSync(programsDir)) throw new Error(`no programs built in ${programsDir}`);
// The manifest is what the page reads of the sizes the toolchain's build noted.
if (!existsSync(join(toolchainDir, 'manifest.json'))) throw new Error(`no toolchain in ${toolchainDir}`);
const programs = programsData(root);

// The module 'programs': the list the page shows, made from the folders.
const programsModule = {
	name: 'programs',
	setup(build) {
		build.onResolve({ filter: /^programs$/ }, () => ({ path: 'programs', namespace: 'programs' }));
		build.onLoad({ filter: /.*/, namespace: 'programs' }, () => ({
			contents: `export default ${JSON.stringify(programs)};`,
			loader: 'js',
		}));
	},
};

// The editor's room, imported by the page only once Edit is chosen: a
// bundle of its own beside the compiler (toolchain/editor.js), which the
// plain page never fetches.
const editorEntry = join(web, 'page', 'editor', 'index.js');
const editorApart = {
	name: 'editor-apart',
	setup(build) {
		build.onResolve({ filter: /\/index\.js$/ }, (args) =>
			args.kind === 'dynamic-import' && resolve(args.resolveDir, args.path) === editorEntry
				? { path: '../toolchain/editor.js', external: true }
				: undefined,
		);
	},
};

const bundle = (entry, outfile, more = {}) =>
	build({ entryPoints: [entry], outfile, bundle: true, format: 'esm', minify: true, target: 'es2022', logLevel: 'warning', ...more });

rmSync(siteDir, { recursive: true, force: true });
await Promise.all([
	bundle(join(web, 'page', 'main.js'), join(siteDir, 'assets', 'main.js'), { plugins: [programsModule, editorApart] }),
	bundle(join(web, 'engine', 'worker.js'), join(siteDir, 'engine', 'worker.js')),
	bundle(join(web, 'compiler', 'compile-worker.js'), join(siteDir, 'toolchain', 'compile-worker.js')),
	bundle(editorEntry, join(siteDir, 'toolchain', 'editor.js'), { metafile: true }).then(({ metafile }) =>
		// The licence notices of the packages the editor's bundle holds.
		writeFileSync(join(siteDir, 'toolchain', 'editor-NOTICES.txt'), editorNotices(metafile)),
	),
]);
mkdirSync(join(siteDir, 'vendor'), { recursive: true });
cpSync(join(web, 'page', 'style.css'), join(siteDir, 'assets', 'style.css'));
cpSync(join(xterm, 'css', 'xterm.css'), join(siteDir, 'vendor', 'xterm.css'));
cpSync(join(xterm, 'LICENSE'), join(siteDir, 'vendor', 'xterm.LICENSE.txt'));

const early = readFileSync(join(web, 'page', 'early-start.js'), 'utf8')
	.replace(/^(\/\/.*\n)+/, '')
	.replace('PROGRAM_NAMES', JSON.stringify(programs.map((p) => p.name)));
const html = readFileSync(join(web, 'page', 'index.html'), 'utf8')
	.replace('EARLY_START;', early.trim().replaceAll('\n', '\n\t\t\t'))
	.replaceAll('"main.js"', '"assets/main.js"')
	.replace('"style.css"', '"assets/style.css"');
writeFileSync(join(siteDir, 'index.html'), html);

cpSync(programsDir, join(siteDir, 'engine'), { recursive: true });
// The sizes and hashes the toolchain's build noted are not served.
const noted = (src) => src.endsWith('.sha256') || /[/\\](sizes|rest)\.json$/.test(src);
cpSync(toolchainDir, join(siteDir, 'toolchain'), { recursive: true, filter: (src) => !noted(src) });
// Each program's table, for the editor's Check, beside the compiler: the
// plain page fetches none of it.
mkdirSync(join(siteDir, 'toolchain', 'tables'), { recursive: true });
for (const { name } of programs)
	cpSync(join(root, 'programs', name, 'dialogues.json'), join(siteDir, 'toolchain', 'tables', `${name}.json`));
// Each program's starter, where it has one ("Write it yourself").
mkdirSync(join(siteDir, 'starters'), { recursive: true });
for (const { name, starter } of programs)
	if (starter) cpSync(join(root, 'programs', name, 'starter.cpp'), join(siteDir, 'starters', `${name}.cpp`));
const cache = writeServiceWorker(siteDir);
console.log(`site in ${siteDir} (cache ${cache})`);
