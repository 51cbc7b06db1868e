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

// Reads tagged values from the ring of values, `bytes` (its size a power of
// two) from position `at`.  Each value becomes a frozen object {type, ...}:
// bool, char, int, float and double have `value` (a BigInt for 64 bits),
// enum `of` (its type in the metadata, or null) and `value`, string `size`
// and `bytes` (those kept), sequence and map `size`, `items` (a map's as
// [key, value]) and `cut` (the step's budget ran out), pair `items`, struct
// `of` and `items`, pointer `address` and `to` (null when not shown); none,
// opaque and cut stand alone.
export class ValueReader {
	constructor(bytes, at) {
		this.bytes = bytes;
		this.mask = bytes.length - 1;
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

// The trace of `module` as wasi.mjs instantiates it.
export function traceMemory(module) {
	const layout = readLayout(module);
	const stateAt = module._engine_trace_state();
	const word = (offset) => (stateAt + offset) >> 2;
	// The values each value number had at the step read last, with their
	// bytes: a value the next step has unchanged is the same object, so that
	// a long run holds each once.
	const lastValues = [];

	function u64(offset) {
		const u32 = module.HEAPU32;
		return u32[word(offset)] + u32[word(offset) + 1] * 2 ** 32;
	}

	// The test recorded beside step number `n` (from 0) at ring slot `slot`,
	// or null when none was (a test whose step waited for input).
	function testAt(n, slot) {
		const i32 = module.HEAP32;
		const at = word(layout.tests) + slot * layout.test_size;
		if (i32[at + layout.test_number] >>> 0 !== (n + 1) % 2 ** 32) return null;
		const bits = i32[at + layout.test_bits] >>> 0;
		const parts = [];
		for (let i = 0; i < layout.max_parts; ++i) {
			const bit = layout.first_part_bit + 2 * i;
			const operands = at + layout.test_operands + 2 * i;
			parts.push((bits >>> bit) & 1 ? { value: ((bits >>> (bit + 1)) & 1) === 1, operands: [i32[operands], i32[operands + 1]] } : null);
		}
		return { value: (bits & 1) === 1, pass: i32[at + layout.test_pass], parts };
	}

	// The values of the bits of `mask` above the slots, from the ring of
	// values at `from` (its position since the run began).
	function valuesAt(mask, from, dataTotal) {
		const above = mask >>> layout.max_slots;
		if (above === 0) return NO_VALUES;
		const values = [];
		const lost = dataTotal - from > layout.data_bytes;
		const bytes = module.HEAPU8.subarray(stateAt + layout.values, stateAt + layout.values + layout.data_bytes);
		const reader = new ValueReader(bytes, from % layout.data_bytes);
		for (let j = 0; j < layout.max_locals - layout.max_slots; ++j) {
			if (((above >>> j) & 1) === 0) {
				values.push(null);
				continue;
			}
			if (lost) {
				values.push(LOST);
				continue;
			}
			const start = reader.at;
			const value = reader.value();
			const size = reader.at - start;
			const last = lastValues[j];
			if (last && last.size === size && sameBytes(bytes, last.bytes, start, size)) {
				values.push(last.value);
			} else {
				const kept = new Uint8Array(size);
				for (let i = 0; i < size; ++i) kept[i] = bytes[(start + i) & (bytes.length - 1)];
				lastValues[j] = { value, size, bytes: kept };
				values.push(value);
			}
		}
		return values;
	}

	function sameBytes(ring, kept, start, size) {
		const m = ring.length - 1;
		for (let i = 0; i < size; ++i) if (ring[(start + i) & m] !== kept[i]) return false;
		return true;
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
		// them (README.md, 'trace'): [site, output, input, depth, slots,
		// values, test, call].
		steps(from) {
			const i32 = module.HEAP32;
			const t = reader.total();
			const steps = new Array(t - from);
			const ring = word(layout.ring);
			// Output positions and the places of values are kept to 32 bits:
			// each is taken as the latest number with those bits that is not
			// past the output, or the values, so far.
			const reach = reader.written() + layout.console_buffer;
			const reachLow = reach % 2 ** 32;
			const dataTotal = u64(layout.data);
			const dataLow = dataTotal % 2 ** 32;
			const place = (low) => dataTotal - ((dataLow - low + 2 ** 32) % 2 ** 32);
			const slotMask = (1 << layout.max_slots) - 1;
			for (let n = from; n < t; ++n) {
				const slot = n % layout.ring_steps;
				const at = ring + slot * layout.step_size;
				const mask = i32[at + layout.step_mask] >>> 0;
				const state = i32[at + layout.step_state] >>> 0;
				const used = mask & slotMask;
				const slots = new Array(32 - Math.clz32(used));
				for (let i = 0; i < slots.length; ++i) slots[i] = (used >>> i) & 1 ? i32[at + layout.step_values + i] : null;
				steps[n - from] = [
					i32[at + layout.step_site],
					reach - ((reachLow - (i32[at + layout.step_output] >>> 0) + 2 ** 32) % 2 ** 32),
					state & ((1 << layout.depth_shift) - 1),
					state >>> layout.depth_shift,
					slots,
					valuesAt(mask, place(i32[at + layout.step_data] >>> 0), dataTotal),
					testAt(n, slot),
					i32[at + layout.step_call] >>> 0,
				];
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
