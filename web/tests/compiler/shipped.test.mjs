// The page's way of building an edited program gives, for each program as
// it stands, the very module and metadata that the site ships: an edit
// and its original are built by one compiler, one runtime and one tracer.
import assert from 'node:assert/strict';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {asyncify} from '../asyncify.mjs';
import {readRuntime} from '../build-program.mjs';
import {loadToolchain} from '../clang.mjs';
import {compileProgram} from '../compile.mjs';
import {metadataText} from '../instrument.mjs';

const root = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '..', '..', '..');
const runtimeDir = process.env.RUNTIME_DIR;
const engineDir = process.env.ENGINE_DIR;
if (!runtimeDir || !engineDir)
	throw new Error('RUNTIME_DIR and ENGINE_DIR must name the built runtime and engine');

const programs = readdirSync(join(root, 'programs')).sort()
	.filter((name) => existsSync(join(root, 'programs', name, 'main.cpp')))
	.map((name) => ({program: name, path: join(root, 'programs', name, 'main.cpp'), shown: `programs/${name}/main.cpp`}));

const runtime = readRuntime(runtimeDir);
const toolchain = await loadToolchain();

for (const {program, path, shown} of programs) {
	test(`${program}: built as the page builds an edit, the module the site ships`, async () => {
		const built = await compileProgram({toolchain, runtime, source: readFileSync(path), program,
			shownPath: shown, asyncify});
		assert.ok(built.ok);
		assert.equal(built.untraced, null);
		assert.deepEqual(Buffer.from(built.wasm), readFileSync(join(engineDir, `${program}.wasm`)));
		assert.equal(metadataText(built.meta), readFileSync(join(engineDir, `${program}.json`), 'utf8'));
	});
}
