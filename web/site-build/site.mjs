// npm run build: the page into $SITE_DIR, bundled by esbuild (a single
// binary that runs under any Node.js from 18 on): index.html with the early
// start inlined, assets/main.js (the page's modules, xterm.js and the list
// of programs in one file, so that a first visit waits for one request),
// the style sheets, xterm.js's licence, the engine's modules from
// $ENGINE_DIR, and the service worker that keeps all of it for use offline.
import { build } from 'esbuild';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { programsData } from './programs-data.mjs';
import { writeServiceWorker } from './offline/offline.mjs';
import { editorNotices } from './editor/notices.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const siteDir = resolve(process.env.SITE_DIR ?? join(root, 'build-web', 'site'));
const engineDir = resolve(process.env.ENGINE_DIR ?? join(root, 'build-web', 'engine'));
const xterm = join(here, 'node_modules', '@xterm', 'xterm');

if (!existsSync(engineDir)) throw new Error(`no engine in ${engineDir}`);
const programs = programsData(root);

// The module 'programs': the list the page shows, made from the folders.
const programsModule = {
	name: 'programs',
	setup(build) {
		build.onResolve({ filter: /^programs$/ }, () => ({ path: 'programs', namespace: 'programs' }));
		build.onLoad({ filter: /.*/, namespace: 'programs' }, () => ({ contents: `export default ${JSON.stringify(programs)};`, loader: 'js' }));
	},
};

rmSync(siteDir, { recursive: true, force: true });
await build({
	entryPoints: { main: join(here, 'src', 'main.js') },
	bundle: true,
	format: 'esm',
	minify: true,
	target: 'es2022',
	outdir: join(siteDir, 'assets'),
	plugins: [programsModule],
	logLevel: 'warning',
});
mkdirSync(join(siteDir, 'vendor'), { recursive: true });
cpSync(join(here, 'src', 'style.css'), join(siteDir, 'assets', 'style.css'));
cpSync(join(xterm, 'css', 'xterm.css'), join(siteDir, 'vendor', 'xterm.css'));
cpSync(join(xterm, 'LICENSE'), join(siteDir, 'vendor', 'xterm.LICENSE.txt'));

const early = readFileSync(join(here, 'src', 'early-start.js'), 'utf8')
	.replace(/^(\/\/.*\n)+/, '')
	.replace('PROGRAM_NAMES', JSON.stringify(programs.map((p) => p.name)));
const html = readFileSync(join(here, 'index.html'), 'utf8')
	.replace('EARLY_START;', early.trim().replaceAll('\n', '\n\t\t\t'))
	.replaceAll('src/main.js', 'assets/main.js')
	.replace('src/style.css', 'assets/style.css');
writeFileSync(join(siteDir, 'index.html'), html);

cpSync(engineDir, join(siteDir, 'engine'), { recursive: true });
// The editor's compiler, fetched only when the page's Edit is chosen.
const toolchainDir = resolve(process.env.TOOLCHAIN_SITE_DIR ?? join(root, 'build-web', 'toolchain', 'site'));
if (!existsSync(join(toolchainDir, 'manifest.json'))) throw new Error(`no toolchain in ${toolchainDir}`);
// The manifest is what the page reads of the sizes the build noted.
const noted = (src) => src.endsWith('.sha256') || /[/\\](sizes|rest)\.json$/.test(src);
cpSync(toolchainDir, join(siteDir, 'toolchain'), { recursive: true, filter: (src) => !noted(src) });
// The editor (CodeMirror and the page's side of editing), one more bundle
// beside the compiler, fetched with it; its packages' notices with it.
await build({
	entryPoints: { editor: join(here, 'editor', 'index.js') },
	bundle: true,
	format: 'esm',
	minify: true,
	target: 'es2022',
	outdir: join(siteDir, 'toolchain'),
	logLevel: 'warning',
});
writeFileSync(join(siteDir, 'toolchain', 'editor-NOTICES.txt'), editorNotices());
// Each program's table, for the editor's Check, beside the compiler: the
// plain page fetches none of it.
mkdirSync(join(siteDir, 'toolchain', 'tables'), { recursive: true });
for (const { name } of programs) cpSync(join(root, 'programs', name, 'dialogues.json'), join(siteDir, 'toolchain', 'tables', `${name}.json`));
// Each program's starter, where it has one ("Write it yourself").
mkdirSync(join(siteDir, 'starters'), { recursive: true });
for (const { name, starter } of programs) if (starter) cpSync(join(root, 'programs', name, 'starter.cpp'), join(siteDir, 'starters', `${name}.cpp`));
const cache = writeServiceWorker(siteDir);
console.log(`site in ${siteDir} (cache ${cache})`);
