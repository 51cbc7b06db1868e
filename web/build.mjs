// npm run build: the page into $SITE_DIR as plain ES modules, with no
// bundler, so that it builds with any Node.js from 18 on: index.html with
// the early start, an import map and a preload of every module; src/ as it
// is; xterm.js and its licence from node_modules; programs.js, the list of
// programs; the engine's modules from $ENGINE_DIR; and the service worker
// that keeps all of it for use offline.
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { programsData } from './programs-data.mjs';
import { writeServiceWorker } from './offline/offline.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const siteDir = resolve(process.env.SITE_DIR ?? join(root, 'build-web', 'site'));
const engineDir = resolve(process.env.ENGINE_DIR ?? join(root, 'build-web', 'engine'));
const xterm = join(here, 'node_modules', '@xterm', 'xterm');

if (!existsSync(engineDir)) throw new Error(`no engine in ${engineDir}`);
if (!existsSync(xterm)) throw new Error(`no ${xterm}: run npm ci in ${here}`);
const programs = programsData(root);

rmSync(siteDir, { recursive: true, force: true });
mkdirSync(join(siteDir, 'vendor'), { recursive: true });
cpSync(join(here, 'src'), join(siteDir, 'src'), { recursive: true });
// The module without the comment that points to a map the site leaves out.
const module = readFileSync(join(xterm, 'lib', 'xterm.mjs'), 'utf8').replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
writeFileSync(join(siteDir, 'vendor', 'xterm.mjs'), module);
cpSync(join(xterm, 'css', 'xterm.css'), join(siteDir, 'vendor', 'xterm.css'));
cpSync(join(xterm, 'LICENSE'), join(siteDir, 'vendor', 'xterm.LICENSE.txt'));
writeFileSync(join(siteDir, 'programs.js'), `export default ${JSON.stringify(programs)};\n`);

// Every module the page imports, preloaded at once rather than found one
// import after another.
const walk = (dir) =>
	readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
		entry.isDirectory() ? walk(join(dir, entry.name)) : entry.name.endsWith('.js') ? [join(dir, entry.name)] : [],
	);
const modules = ['vendor/xterm.mjs', 'programs.js', ...walk(join(siteDir, 'src')).map((f) => relative(siteDir, f).split(sep).join('/'))].filter(
	(file) => file !== 'src/early-start.js',
);
const early = readFileSync(join(here, 'src', 'early-start.js'), 'utf8')
	.replace(/^(\/\/.*\n)+/, '')
	.replace('PROGRAM_NAMES', JSON.stringify(programs.map((p) => p.name)));
const importMap = { imports: { '@xterm/xterm': './vendor/xterm.mjs', programs: './programs.js' } };
const html = readFileSync(join(here, 'index.html'), 'utf8')
	.replace('EARLY_START;', early.trim().replaceAll('\n', '\n\t\t\t'))
	.replace('IMPORT_MAP', JSON.stringify(importMap))
	.replace('MODULE_PRELOADS', modules.map((file) => `<link rel="modulepreload" href="${file}" />`).join('\n\t\t'));
writeFileSync(join(siteDir, 'index.html'), html);
rmSync(join(siteDir, 'src', 'early-start.js'));

cpSync(engineDir, join(siteDir, 'engine'), { recursive: true });
const cache = writeServiceWorker(siteDir);
console.log(`site in ${siteDir} (cache ${cache})`);
