// npm run build: the page into $SITE_DIR, the engine's modules from
// $ENGINE_DIR into $SITE_DIR/engine/, and the service worker that keeps
// all of it for use offline.
import { build } from 'vite';
import { cpSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { programsData } from './programs-data.mjs';
import { writeServiceWorker } from './offline/offline.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const siteDir = resolve(process.env.SITE_DIR ?? join(root, 'build-web', 'site'));
const engineDir = resolve(process.env.ENGINE_DIR ?? join(root, 'build-web', 'engine'));

const programs = programsData(root);
const programsModule = {
	name: 'programs',
	resolveId: (id) => (id === 'virtual:programs' ? '\0programs' : null),
	load: (id) => (id === '\0programs' ? `export default ${JSON.stringify(programs)};` : null),
	transformIndexHtml: (html) => html.replace('PROGRAM_NAMES', JSON.stringify(programs.map((p) => p.name))),
};

await build({
	root: here,
	base: './',
	logLevel: 'warn',
	configFile: false,
	plugins: [programsModule],
	build: { outDir: siteDir, emptyOutDir: true, target: 'es2022' },
});
if (!existsSync(engineDir)) throw new Error(`no engine in ${engineDir}`);
cpSync(engineDir, join(siteDir, 'engine'), { recursive: true });
// The editor's compiler, fetched only when the page's Edit is chosen.
const toolchainDir = resolve(process.env.TOOLCHAIN_SITE_DIR ?? join(root, 'build-web', 'toolchain', 'site'));
if (!existsSync(join(toolchainDir, 'manifest.json'))) throw new Error(`no toolchain in ${toolchainDir}`);
cpSync(toolchainDir, join(siteDir, 'toolchain'), { recursive: true, filter: (src) => !src.endsWith('.sha256') });
const cache = writeServiceWorker(siteDir);
console.log(`site in ${siteDir} (cache ${cache})`);
