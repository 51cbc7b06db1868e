// The bounds of an edit's compile and of its run, under Node: a file
// longer than the compiler is given is refused in words before clang sees
// it, and a module's memory stops at its maximum.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readRuntime } from '../../site-build/modules.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { MAX_SOURCE_BYTES, compileProgram } from '../../compiler/compile.mjs';
import { MEMORY_LIMIT } from '../../engine/memory.mjs';

const runtime = readRuntime(process.env.RUNTIME_DIR);
const toolchain = await loadToolchain();
const compile = (text) =>
	compileProgram({ toolchain, runtime, source: new TextEncoder().encode(text), program: 'bounds', shownPath: 'main.cpp' });

test('a file one byte over the bound is refused at its first line; one at the bound compiles', async () => {
	const main = 'int main() {\n}\n';
	const padded = (bytes) => `${'/'.repeat(bytes - main.length - 1)}\n${main}`;
	const over = await compile(padded(MAX_SOURCE_BYTES + 1));
	assert.equal(over.ok, false);
	assert.deepEqual(
		over.diagnostics.map((d) => [d.line, d.severity, d.message]),
		[[1, 'error', `the program is ${MAX_SOURCE_BYTES / 1024 + 1} KiB long, and the page compiles at most ${MAX_SOURCE_BYTES / 1024} KiB`]],
	);
	const at = await compile(padded(MAX_SOURCE_BYTES));
	assert.equal(at.ok, true, at.diagnostics.map((d) => d.text).join('\n'));
});

test("a module's memory grows to its maximum and no further", async () => {
	const built = await compile('int main() {\n}\n');
	assert.ok(built.ok);
	const module = await WebAssembly.compile(built.wasm);
	const imports = {};
	for (const { module: from, name, kind } of WebAssembly.Module.imports(module))
		if (kind === 'function') (imports[from] ??= {})[name] = () => 0;
	const { memory } = (await WebAssembly.instantiate(module, imports)).exports;
	const page = 64 * 1024;
	const left = MEMORY_LIMIT / page - memory.buffer.byteLength / page;
	assert.throws(() => memory.grow(left + 1), RangeError);
	memory.grow(left);
	assert.equal(memory.buffer.byteLength, MEMORY_LIMIT);
});
