// The page's way of building an edited program gives, for each program as
// it stands, the very module and metadata that the site ships: an edit
// and its original are built by one compiler, one runtime and one tracer.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { asyncify } from '../../compiler/asyncify.mjs';
import { readRuntime } from '../../site-build/modules.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram } from '../../compiler/compile.mjs';
import { metadataText } from '../../compiler/instrument.mjs';

const root = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '..', '..', '..');
const runtimeDir = process.env.RUNTIME_DIR;
const programsDir = process.env.PROGRAMS_DIR;
if (!runtimeDir || !programsDir) throw new Error('RUNTIME_DIR and PROGRAMS_DIR must name the built runtime and programs');

const programs = readdirSync(join(root, 'programs'))
	.sort()
	.filter((name) => existsSync(join(root, 'programs', name, 'main.cpp')))
	.map((name) => ({ program: name, path: join(root, 'programs', name, 'main.cpp'), shown: `programs/${name}/main.cpp` }));

const runtime = readRuntime(runtimeDir);
const toolchain = await loadToolchain();

for (const { program, path, shown } of programs) {
	test(`${program}: built as the page builds an edit, the module the site ships`, async () => {
		const built = await compileProgram({ toolchain, runtime, source: readFileSync(path), program, shownPath: shown, asyncify });
		assert.ok(built.ok);
		assert.equal(built.untraced, null);
		assert.deepEqual(Buffer.from(built.wasm), readFileSync(join(programsDir, `${program}.wasm`)));
		assert.equal(metadataText(built.meta), readFileSync(join(programsDir, `${program}.json`), 'utf8'));
	});
}
