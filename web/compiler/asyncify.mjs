// Binaryen's Asyncify pass over a program built by clang.mjs, for engines
// without JSPI and for Node: the module learns to unwind its own stack at a
// read that waits and to wind it back (engine/wasi.mjs), and is then optimised for
// size as the rest of the build is.
import { suspendingImports } from '../engine/wasi.mjs';

let loaded = null;

// `binaryen`: the module's default export, or where to import it from.
export async function asyncify(wasm, { binaryen } = {}) {
	loaded ??= typeof binaryen === 'object' ? Promise.resolve(binaryen) : import(binaryen ?? 'binaryen').then((m) => m.default);
	const b = await loaded;
	const module = b.readBinary(wasm);
	try {
		// What clang's default processor for WebAssembly uses, and so what
		// every engine that runs the page has, and the exceptions of the
		// programs over the standard library (clang.mjs).
		const f = b.Features;
		module.setFeatures(
			f.MVP |
				f.MutableGlobals |
				f.NontrappingFPToInt |
				f.SignExt |
				f.BulkMemory |
				f.BulkMemoryOpt |
				f.Multivalue |
				f.ReferenceTypes |
				f.CallIndirectOverlong |
				f.ExceptionHandling,
		);
		// The pass itself at level 1: the module optimised at 2 after it is
		// the same, byte for byte, and the pass takes a third less time.
		b.setOptimizeLevel(1);
		b.setShrinkLevel(1);
		b.setPassArgument('asyncify-imports', suspendingImports.join(','));
		module.runPasses(['asyncify']);
		b.setOptimizeLevel(2);
		b.setShrinkLevel(2);
		module.optimize();
		return module.emitBinary();
	} finally {
		module.dispose();
	}
}
