// One of the course test's compilers: each file the test posts it is
// compiled as the page compiles an edit, and its build posted back.  A
// compile is a long run of WebAssembly on one thread, so the test keeps a
// few of these busy at once rather than compiling one file after another.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parentPort, workerData } from 'node:worker_threads';

import { asyncify } from '../../compiler/asyncify.mjs';
import { loadToolchain } from '../../compiler/clang.mjs';
import { compileProgram } from '../../compiler/compile.mjs';
import { readRuntime } from '../../site-build/modules.mjs';

const runtime = readRuntime(workerData.runtimeDir);
const toolchain = await loadToolchain();

parentPort.on('message', async (file) => {
	try {
		const source = readFileSync(join(workerData.programsDir, file));
		const built = await compileProgram({ toolchain, runtime, source, program: file, shownPath: file, asyncify });
		parentPort.postMessage({ file, built });
	} catch (error) {
		parentPort.postMessage({ file, error: error.stack ?? String(error) });
	}
});
parentPort.postMessage({ ready: true });
