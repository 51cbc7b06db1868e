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

// trace.h's tags, by number.
const TAGS = [
	'end',
	'bool',
	'char',
	'int',
	'unsigned',
	'int64',
	'unsigned64',
	'float',
	'double',
	'enum',
	'string',
	'sequence',
	'map',
	'pair',
	'struct',
	'pointer',
	'none',
	'opaque',
	'cut',
];

// Reads tagged values from `bytes` from position `at`: the ring of values
// in the module's memory (its size a power of two, `ring` true), or the
// bytes of it a batch of steps carries.  Each value becomes a frozen object
// {type, ...}: bool, char, int, float and double have `value` (a BigInt for
// 64 bits), enum `of` (its type in the metadata, or null) and `value`,
// string `size` and `bytes` (those kept), sequence and map `size`, `items`
// (a map's as [key, value]) and `cut` (the step's budget ran out), pair
// `items`, struct `of` and `items`, pointer `address` and `to` (null when
// not shown); none, opaque and cut stand alone.
export class ValueReader {
	constructor(bytes, at, ring = false) {
		this.bytes = bytes;
		this.mask = ring ? bytes.length - 1 : 0xffffffff;
		this.at = at;
		this.view = new DataView(new ArrayBuffer(8));
	}
	byte() {
		return this.bytes[this.at++ & this.mask];
	}

	word() {
		const b = this.bytes;
		const m = this.mask;
		const at = this.at;
		this.at += 4;
		return (b[at & m] | (b[(at + 1) & m] << 8) | (b[(at + 2) & m] << 16) | (b[(at + 3) & m] << 24)) >>> 0;
	}

	wide(signed) {
		const low = BigInt(this.word());
		const high = BigInt(this.word());
		const bits = (high << 32n) | low;
		return signed ? BigInt.asIntN(64, bits) : bits;
	}

	// Each item until the end of its container, or its cut.
	items(pairs) {
		const items = [];
		for (;;) {
			const tag = TAGS[this.bytes[this.at & this.mask]];
			if (tag === 'end' || tag === 'cut') {
				this.at++;
				return { items, cut: tag === 'cut' };
			}
			items.push(pairs ? Object.freeze([this.value(), this.value()]) : this.value());
		}
	}

	value() {
		const tag = TAGS[this.byte()];
		const v = this.view;
		switch (tag) {
			case 'bool':
				return Object.freeze({ type: 'bool', value: this.byte() !== 0 });
			case 'char':
				return Object.freeze({ type: 'char', value: this.byte() });
			case 'int':
				return Object.freeze({ type: 'int', value: this.word() | 0 });
			case 'unsigned':
				return Object.freeze({ type: 'int', value: this.word() });
			case 'int64':
			case 'unsigned64':
				return Object.freeze({ type: 'int', value: this.wide(tag === 'int64') });
			case 'float':
				v.setUint32(0, this.word(), true);
				return Object.freeze({ type: 'float', value: v.getFloat32(0, true) });
			case 'double':
				v.setUint32(0, this.word(), true);
				v.setUint32(4, this.word(), true);
				return Object.freeze({ type: 'double', value: v.getFloat64(0, true) });
			case 'enum': {
				const of = this.word();
				return Object.freeze({ type: 'enum', of: of === 0xffffffff ? null : of, value: this.wide(true) });
			}
			case 'string': {
				const size = this.word();
				const kept = this.word();
				const bytes = new Uint8Array(kept);
				for (let i = 0; i < kept; ++i) bytes[i] = this.byte();
				return Object.freeze({ type: 'string', size, bytes });
			}
			case 'sequence':
			case 'map': {
				const size = this.word();
				const { items, cut } = this.items(tag === 'map');
				return Object.freeze({ type: tag, size, items: Object.freeze(items), cut });
			}
			case 'pair':
				return Object.freeze({ type: 'pair', items: Object.freeze([this.value(), this.value()]) });
			case 'struct': {
				const of = this.word();
				const { items, cut } = this.items(false);
				return Object.freeze({ type: 'struct', of, items: Object.freeze(items), cut });
			}
			case 'pointer': {
				const address = this.word();
				const to = this.value();
				return Object.freeze({ type: 'pointer', address, to: to.type === 'none' ? null : to });
			}
			case 'none':
			case 'opaque':
			case 'cut':
				return Object.freeze({ type: tag });
			default:
				throw new Error(`the trace holds a value of unknown tag ${tag}`);
		}
	}
}

// The values of a step that has none beyond its slots.
const NO_VALUES = Object.freeze([]);

// A value whose step's bytes the ring of values no longer holds.
export const LOST = Object.freeze({ type: 'lost' });

// What the page needs of the layout to read a batch of steps.
function batchLayout(layout) {
	const names = ['max_slots', 'max_locals', 'max_parts', 'step_size', 'step_site', 'step_mask', 'step_output', 'step_state', 'step_data'];
	names.push(
		'step_call',
		'step_values',
		'depth_shift',
		'test_size',
		'test_number',
		'test_bits',
		'test_pass',
		'test_operands',
		'first_part_bit',
		'valued_bit',
	);
	return Object.fromEntries(names.map((name) => [name, layout[name]]));
}

// A batch of steps as the worker sends it (README.md, 'trace'): the words
// of its steps and of their tests as the module's rings held them, copied
// out whole, and the bytes of their values, with what it takes to read
// them: `first` the number (from 0) of its first step, `reach` and
// `dataTotal` what the 32-bit output positions and places of values are
// read against, `valuesFrom` the place of values[0].  The page reads a
// step's site, output and depth from the words, and makes a whole step
// (stepOf) only when it needs one.
export function stepCount(batch) {
	return batch.count;
}

const word = (batch, k, field) => batch.steps[k * batch.layout.step_size + batch.layout[field]];

export function siteAt(batch, k) {
	return word(batch, k, 'step_site');
}

// The output position of step k: the latest number with its low 32 bits
// that is not past the reach.
export function outputAt(batch, k) {
	const low = word(batch, k, 'step_output') >>> 0;
	return batch.reach - ((batch.reach - low + 2 ** 33) % 2 ** 32);
}

export function depthAt(batch, k) {
	return (word(batch, k, 'step_state') >>> 0) >>> batch.layout.depth_shift;
}

// The number of the test record of step k among the batch's, or -1: the
// records are in the order of their steps, each with its step's number + 1.
function testIndex(batch, k) {
	const { layout, tests } = batch;
	const wanted = (batch.first + k + 1) % 2 ** 32;
	let low = 0;
	let high = tests.length / layout.test_size;
	while (low < high) {
		const middle = (low + high) >> 1;
		const number = tests[middle * layout.test_size + layout.test_number] >>> 0;
		if (((number - wanted) | 0) < 0) low = middle + 1;
		else high = middle;
	}
	const at = low * layout.test_size;
	return at < tests.length && tests[at + layout.test_number] >>> 0 === wanted ? low : -1;
}

// The tests of a batch from its latest back, of its steps up to
// `fromStep`: fn(k, j) for each, step k its step in the batch and j the
// test's number there (testRecord), until fn returns false.
export function eachTestBack(batch, fn, fromStep = batch.count - 1) {
	const { layout, tests } = batch;
	for (let j = tests.length / layout.test_size - 1; j >= 0; j--) {
		const number = tests[j * layout.test_size + layout.test_number] >>> 0;
		const k = (((number - 1 - batch.first) % 2 ** 32) + 2 ** 32) % 2 ** 32;
		if (k > fromStep) continue;
		if (fn(k, j) === false) return;
	}
}

// Test j of a batch, as a step carries it.
export function testRecord(batch, j) {
	const { layout, tests: t } = batch;
	const at = j * layout.test_size;
	const bits = t[at + layout.test_bits] >>> 0;
	const parts = [];
	for (let i = 0; i < layout.max_parts; ++i) {
		const bit = layout.first_part_bit + 2 * i;
		const operands = at + layout.test_operands + 2 * i;
		const operand = (side) => {
			const j = layout.valued_bit + 2 * i + side;
			return j < 32 && (bits >>> j) & 1 ? valueAt(batch, t[operands + side] >>> 0) : t[operands + side];
		};
		parts.push((bits >>> bit) & 1 ? { value: ((bits >>> (bit + 1)) & 1) === 1, operands: [operand(0), operand(1)] } : null);
	}
	return { value: (bits & 1) === 1, pass: t[at + layout.test_pass], parts };
}

// The value written to the ring of values at the place whose low 32 bits
// are `low`, from the batch's bytes.
function valueAt(batch, low) {
	const place = batch.dataTotal - ((batch.dataTotal - low + 2 ** 33) % 2 ** 32);
	return place >= batch.valuesFrom ? new ValueReader(batch.values, place - batch.valuesFrom).value() : LOST;
}

// The test recorded beside step k of a batch, or null when it is not a
// test.
export function testOf(batch, k) {
	const j = testIndex(batch, k);
	return j < 0 ? null : testRecord(batch, j);
}

// Step k of a batch: [site, output, input, depth, slots, values, test,
// call].
export function stepOf(batch, k) {
	const { layout } = batch;
	const mask = word(batch, k, 'step_mask') >>> 0;
	const used = mask & ((1 << layout.max_slots) - 1);
	const slots = new Array(32 - Math.clz32(used));
	for (let i = 0; i < slots.length; ++i) slots[i] = (used >>> i) & 1 ? batch.steps[k * layout.step_size + layout.step_values + i] : null;
	const state = word(batch, k, 'step_state') >>> 0;
	return [
		siteAt(batch, k),
		outputAt(batch, k),
		state & ((1 << layout.depth_shift) - 1),
		state >>> layout.depth_shift,
		slots,
		valuesOf(batch, k, mask),
		testOf(batch, k),
		word(batch, k, 'step_call') >>> 0,
	];
}

// Every step of a batch, as stepOf makes them.
export function stepsOf(batch) {
	return Array.from({ length: stepCount(batch) }, (_, k) => stepOf(batch, k));
}

function valuesOf(batch, k, mask) {
	const { layout } = batch;
	const above = mask >>> layout.max_slots;
	if (above === 0) return NO_VALUES;
	const low = word(batch, k, 'step_data') >>> 0;
	const place = batch.dataTotal - ((batch.dataTotal - low + 2 ** 33) % 2 ** 32);
	const reader = place >= batch.valuesFrom ? new ValueReader(batch.values, place - batch.valuesFrom) : null;
	const values = [];
	for (let j = 0; j < layout.max_locals - layout.max_slots; ++j) {
		if (((above >>> j) & 1) === 0) values.push(null);
		else values.push(reader ? reader.value() : LOST);
	}
	return values;
}

// The most steps a batch may reach back: what the worker keeps of the
// module's rings (a power of two).
export const KEPT_RING = 131072;
// Tests copied out again each time, as they may not yet have been made.
const OPEN_TESTS = 64;

// The trace of `module` as wasi.mjs instantiates it.
export function traceMemory(module) {
	const layout = readLayout(module);
	const shared = batchLayout(layout);
	const stateAt = module._engine_trace_state();
	const place = (offset) => (stateAt + offset) >> 2;

	function u64(offset) {
		const u32 = module.HEAPU32;
		return u32[place(offset)] + u32[place(offset) + 1] * 2 ** 32;
	}

	// The steps and tests copied out of the module's rings, which are small
	// enough to stay in the processor's caches while the program runs: the
	// worker keeps the latest KEPT_RING of each here (collect), and batches
	// are made from these.
	const keptSteps = new Int32Array(KEPT_RING * layout.step_size);
	const keptTests = new Int32Array(KEPT_RING * layout.test_size);
	let collected = 0;
	let collectedTests = 0;

	// Copies records `from` to `to` (from 0) of a ring of `ringSize` records
	// of `size` words at `source` into `target`, a ring of `targetSize`.
	function copy(source, size, ringSize, target, targetSize, from, to, at = 0) {
		for (let n = from; n < to;) {
			const slot = n % ringSize;
			const into = (n % targetSize) - (targetSize === Infinity ? from : 0);
			const run = Math.min(to - n, ringSize - slot, targetSize === Infinity ? Infinity : targetSize - (n % targetSize));
			target.set(source.subarray(slot * size, (slot + run) * size), (into + at) * size);
			n += run;
		}
	}

	const reader = {
		layout,
		// Copies the steps and tests made since the last call out of the
		// module's rings; the worker calls it at least once a lap of them
		// (trace.h: steps_per_tick).
		collect() {
			const i32 = module.HEAP32;
			const ring = i32.subarray(place(layout.ring), place(layout.ring) + layout.ring_steps * layout.step_size);
			const tests = i32.subarray(place(layout.tests), place(layout.tests) + layout.ring_steps * layout.test_size);
			const t = reader.total();
			copy(ring, layout.step_size, layout.ring_steps, keptSteps, KEPT_RING, Math.max(collected, t - layout.ring_steps), t);
			collected = t;
			// The latest tests again: a test is made as its statement runs
			// (a read in it may wait, a call in it run on), after its step.
			const tested = u64(layout.tested);
			const again = Math.max(0, collectedTests - OPEN_TESTS);
			copy(tests, layout.test_size, layout.ring_steps, keptTests, KEPT_RING, Math.max(again, tested - layout.ring_steps), tested);
			collectedTests = tested;
		},
		// Steps so far.
		total: () => u64(layout.total),
		// Bytes of output handed to the page so far.
		written: () => u64(layout.written),
		// The site of the latest step, or null before the first.
		lastSite() {
			const t = reader.total();
			if (t === 0) return null;
			return module.HEAP32[place(layout.ring) + ((t - 1) % layout.ring_steps) * layout.step_size + layout.step_site];
		},
		// The steps numbered `from` (from 0) up to the latest, as a batch
		// (stepOf), with the transferable buffers of its arrays.
		batch(from) {
			reader.collect();
			const t = reader.total();
			const n = t - from;
			const steps = new Int32Array(n * layout.step_size);
			copy(keptSteps, layout.step_size, KEPT_RING, steps, Infinity, from, t);
			// Their tests: those from the first whose step is not before `from`.
			const numberOf = (i) => (keptTests[(i % KEPT_RING) * layout.test_size + layout.test_number] >>> 0) - 1;
			let low = Math.max(0, collectedTests - KEPT_RING);
			let high = collectedTests;
			while (low < high) {
				const middle = Math.floor((low + high) / 2);
				// Step numbers are kept to 32 bits: compared by their difference.
				if (((numberOf(middle) - from) | 0) < 0) low = middle + 1;
				else high = middle;
			}
			const tests = new Int32Array((collectedTests - low) * layout.test_size);
			copy(keptTests, layout.test_size, KEPT_RING, tests, Infinity, low, collectedTests);
			// The bytes of values the ring still holds, from the first step's.
			const dataTotal = u64(layout.data);
			// (A step's values, and its test's, come after its own place.)
			const low32 = n > 0 ? steps[layout.step_data] >>> 0 : dataTotal % 2 ** 32;
			const valuesFrom = Math.max(dataTotal - ((dataTotal - low32 + 2 ** 33) % 2 ** 32), dataTotal - layout.data_bytes);
			const values = new Uint8Array(dataTotal - valuesFrom);
			const bytes = module.HEAPU8;
			const base = stateAt + layout.values;
			const begin = valuesFrom % layout.data_bytes;
			const wrapped = Math.min(values.length, layout.data_bytes - begin);
			values.set(bytes.subarray(base + begin, base + begin + wrapped));
			if (wrapped < values.length) values.set(bytes.subarray(base, base + values.length - wrapped), wrapped);
			const batch = {
				layout: shared,
				first: from,
				count: n,
				reach: reader.written() + layout.console_buffer,
				dataTotal,
				valuesFrom,
				steps,
				tests,
				values,
			};
			return { batch, transfer: [steps.buffer, tests.buffer, values.buffer] };
		},
		// Each site that has run, with its count so far.
		counts() {
			const counts = {};
			const u32 = module.HEAPU32;
			const c = place(layout.counts);
			for (let site = 0; site < layout.max_sites; ++site) {
				const n = u32[c + 2 * site] + u32[c + 2 * site + 1] * 2 ** 32;
				if (n > 0) counts[site] = n;
			}
			return counts;
		},
	};
	return reader;
}
