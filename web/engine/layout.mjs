// The one reader of the trace in a module's memory.  trace.h lays the
// memory out and lists every number of that layout by its name
// (engine_trace_layout); this module reads the list and, by its names, the
// steps, their tests, the counts and the totals.  A new field of the trace
// is a name in trace.h's list and a read here.

// The module's list of {name, value}, each two 32-bit words, ended by a null
// name, as an object of its numbers by name.
function readLayout(module) {
	const u32 = module.HEAPU32;
	const bytes = new Uint8Array(u32.buffer);
	const layout = {};
	for (let at = module._engine_trace_layout() >> 2; u32[at] !== 0; at += 2) {
		const name = bytes.subarray(u32[at], bytes.indexOf(0, u32[at]));
		layout[String.fromCharCode(...name)] = u32[at + 1];
	}
	return layout;
}

// The trace of `module` as wasi.mjs instantiates it, with `locals` traced
// locals.
export function traceMemory(module, locals) {
	const layout = readLayout(module);
	const stateAt = module._engine_trace_state();
	const word = (offset) => (stateAt + offset) >> 2;

	function u64(offset) {
		const u32 = module.HEAPU32;
		return u32[word(offset)] + u32[word(offset) + 1] * 2 ** 32;
	}

	// The test recorded beside step number `n` (from 0) at ring slot `slot`,
	// or undefined when none was (a test whose step waited for input).
	function testAt(n, slot) {
		const i32 = module.HEAP32;
		const at = word(layout.tests) + slot * layout.test_size;
		if (i32[at + layout.test_number] >>> 0 !== (n + 1) % 2 ** 32) return undefined;
		const bits = i32[at + layout.test_bits] >>> 0;
		const parts = [];
		for (let i = 0; i < layout.max_parts; ++i) {
			const bit = layout.first_part_bit + 2 * i;
			const operands = at + layout.test_operands + 2 * i;
			parts.push((bits >>> bit) & 1 ? { value: ((bits >>> (bit + 1)) & 1) === 1, operands: [i32[operands], i32[operands + 1]] } : null);
		}
		return { value: (bits & 1) === 1, pass: i32[at + layout.test_pass], parts };
	}

	const reader = {
		layout,
		// Steps so far.
		total: () => u64(layout.total),
		// Bytes of output handed to the page so far.
		written: () => u64(layout.written),
		// The site of the latest step, or null before the first.
		lastSite() {
			const t = reader.total();
			if (t === 0) return null;
			return module.HEAP32[word(layout.ring) + ((t - 1) % layout.ring_steps) * layout.step_size + layout.step_site];
		},
		// Steps numbered `from` (from 0) up to the latest, as the worker sends
		// them (README.md, 'trace'): [site, output, input, value of each
		// local or null, test?].
		steps(from) {
			const i32 = module.HEAP32;
			const t = reader.total();
			const steps = new Array(t - from);
			const ring = word(layout.ring);
			// Output positions are kept to 32 bits: each is taken as the latest
			// number with those bits that is not past the output so far.
			const reach = reader.written() + layout.console_buffer;
			const reachLow = reach % 2 ** 32;
			const inScope = (1 << layout.input_state_shift) - 1;
			for (let n = from; n < t; ++n) {
				const slot = n % layout.ring_steps;
				const at = ring + slot * layout.step_size;
				const flags = i32[at + layout.step_flags] >>> 0;
				const step = new Array(3 + locals);
				step[0] = i32[at + layout.step_site];
				step[1] = reach - ((reachLow - (i32[at + layout.step_output] >>> 0) + 2 ** 32) % 2 ** 32);
				step[2] = flags >>> layout.input_state_shift;
				for (let i = 0; i < locals; ++i) step[3 + i] = ((flags & inScope) >>> i) & 1 ? i32[at + layout.step_values + i] : null;
				const test = testAt(n, slot);
				if (test !== undefined) step.push(test);
				steps[n - from] = step;
			}
			return steps;
		},
		// Each site that has run, with its count so far.
		counts() {
			const counts = {};
			const u32 = module.HEAPU32;
			const c = word(layout.counts);
			for (let site = 0; site < layout.max_sites; ++site) {
				const n = u32[c + 2 * site] + u32[c + 2 * site + 1] * 2 ** 32;
				if (n > 0) counts[site] = n;
			}
			return counts;
		},
	};
	return reader;
}
