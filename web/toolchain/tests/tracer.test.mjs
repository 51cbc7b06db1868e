// The tracer in JavaScript against the tracer in Python over libclang
// (web/engine/instrument.py), for as long as both exist: the same traced
// source and the same metadata, byte for byte, for every program and for
// the tracer's own test program.  And the page's way of building an edited
// program gives, for each program as it stands, the very module and
// metadata that the site ships.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';

import {asyncify} from '../asyncify.mjs';
import {readRuntime} from '../build-program.mjs';
import {loadToolchain, parse} from '../clang.mjs';
import {compileProgram} from '../compile.mjs';
import {instrument, metadataText} from '../instrument.mjs';

const root = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '..', '..', '..');
const runtimeDir = process.env.RUNTIME_DIR;
const engineDir = process.env.ENGINE_DIR;
if (!runtimeDir || !engineDir)
	throw new Error('RUNTIME_DIR and ENGINE_DIR must name the built runtime and engine');
const python = process.env.LIBCLANG_PYTHON ?? '/usr/bin/python3';

const programs = readdirSync(join(root, 'programs')).sort()
	.filter((name) => existsSync(join(root, 'programs', name, 'main.cpp')))
	.map((name) => ({program: name, path: join(root, 'programs', name, 'main.cpp'), shown: `programs/${name}/main.cpp`}));
const fixture = {program: 'constructs', path: join(root, 'web', 'engine', 'tests', 'constructs', 'main.cpp'), shown: 'constructs/main.cpp'};

const runtime = readRuntime(runtimeDir);
const toolchain = await loadToolchain();
const scratch = mkdtempSync(join(tmpdir(), 'tracer-'));

for (const {program, path, shown} of [...programs, fixture]) {
	test(`${program}: the same traced source and metadata as instrument.py`, async () => {
		const cpp = join(scratch, `${program}.cpp`);
		const json = join(scratch, `${program}.json`);
		execFileSync(python, [join(root, 'web', 'engine', 'instrument.py'), '--program', program,
			'--source', path, '--shown-path', shown, '--include', join(root, 'console'),
			'--cpp', cpp, '--json', json], {stdio: ['ignore', 'ignore', 'pipe']});
		const source = readFileSync(path);
		const {ast, ok, diagnostics} = await parse(toolchain, runtime, source);
		assert.ok(ok, diagnostics);
		const traced = instrument({source, ast, program, sourcePath: path, shownPath: shown});
		assert.equal(Buffer.from(traced.traced).toString('latin1'), readFileSync(cpp, 'latin1'));
		assert.equal(metadataText(traced.meta), readFileSync(json, 'utf8'));
	});
}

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
