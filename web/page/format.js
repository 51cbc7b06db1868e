// How values are written on the page: in the values table, on a test's
// line and in a step's sentence.

const CHAR_NAMES = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r', 39: "\\'", 92: '\\\\' };

// A char as C++ writes its literal: 'c', '\n', '\xff'.
export function charLiteral(code) {
	code &= 0xff;
	const shown = CHAR_NAMES[code] ?? (code >= 32 && code < 127 ? String.fromCharCode(code) : `\\x${code.toString(16).padStart(2, '0')}`);
	return `'${shown}'`;
}

// A value of a local or an operand: of kind char, int32 or bool a number,
// of kind 'value' as the worker read it from the ring of values
// (engine/layout.mjs); null is a local not declared yet.  `types`: the
// metadata's structures and enumerations.
export function valueText(kind, value, types = [], most = ITEMS_SHOWN) {
	if (value === null || value === undefined) return '—';
	if (kind === 'value') return shown(value, types, most);
	if (kind === 'bool') return value ? 'true' : 'false';
	if (kind === 'char') return charLiteral(value);
	return String(value);
}

// The values table also gives a char's code.
export function cellText(kind, value, types = [], most = ITEMS_SHOWN) {
	const text = valueText(kind, value, types, most);
	if (kind === 'value' && value?.type === 'char') return `${text} (${value.value})`;
	return kind === 'char' && value !== null && value !== undefined ? `${text} (${value & 0xff})` : text;
}

// A container shows this many elements unless asked for all it kept.
export const ITEMS_SHOWN = 10;

// The elements a value holds beyond those shown at `most`: the values pane
// offers them.
export function hiddenItems(value, most = ITEMS_SHOWN) {
	if (value === null || typeof value !== 'object') return 0;
	let hidden = 0;
	if (value.type === 'sequence' || value.type === 'map') hidden += Math.max(0, value.items.length - most);
	for (const item of value.items ?? []) {
		for (const part of Array.isArray(item) ? item : [item]) hidden += hiddenItems(part, most);
	}
	return hidden;
}

// A floating value as the shortest text that reads back to it; a float's
// as the shortest that reads back to that float.
export function floatingText(value, single = false) {
	if (Number.isNaN(value)) return 'nan';
	if (!Number.isFinite(value)) return value > 0 ? 'inf' : '-inf';
	if (Object.is(value, -0)) return '-0';
	if (!single) return String(value);
	for (let digits = 1; digits <= 9; digits++) {
		const text = value.toPrecision(digits);
		if (Math.fround(Number(text)) === value) return String(Number(text));
	}
	return String(value);
}

function shown(value, types, most) {
	switch (value.type) {
		case 'bool':
			return value.value ? 'true' : 'false';
		case 'char':
			return charLiteral(value.value);
		case 'int':
			return String(value.value);
		case 'float':
		case 'double':
			return floatingText(value.value, value.type === 'float');
		case 'enum': {
			const type = value.of === null ? null : types[value.of];
			const named = type?.enumerators.find((e) => e.value === String(value.value));
			if (named) return named.name;
			return type ? `${type.name}(${value.value})` : String(value.value);
		}
		case 'string': {
			const text = quotedBytes(value.bytes);
			return value.size > value.bytes.length
				? `${text.slice(0, -1)}…" (${value.size} characters, the first ${value.bytes.length} kept)`
				: text;
		}
		case 'sequence':
		case 'map': {
			const items = value.items
				.slice(0, most)
				.map((item) =>
					value.type === 'map' ? `${shown(item[0], types, most)}: ${shown(item[1], types, most)}` : shown(item, types, most),
				);
			const more = value.size - Math.min(most, value.items.length);
			if (more > 0) items.push(`… ${more} more`);
			return `{${items.join(', ')}}`;
		}
		case 'pair':
			return `{${value.items.map((item) => shown(item, types, most)).join(', ')}}`;
		case 'struct': {
			const fields = types[value.of]?.fields ?? [];
			const items = value.items.map((item, i) => `${fields[i] ?? `#${i}`}: ${shown(item, types, most)}`);
			if (value.cut) items.push('…');
			return `{${items.join(', ')}}`;
		}
		case 'pointer':
			if (value.address === 0) return 'nullptr';
			return value.to ? `→ ${shown(value.to, types, most)}` : `→ the address ${value.address}`;
		case 'opaque':
			return '(a value the page does not show)';
		case 'cut':
			return '…';
		case 'lost':
			return '(no longer kept)';
	}
	return '?';
}

// How many elements a container has, for the values table: "3 elements".
export function sizeText(value) {
	if (value?.type !== 'sequence' && value?.type !== 'map') return '';
	return value.size === 1 ? '1 element' : `${value.size} elements`;
}

// 1234567 as "1,234,567", without the browser's locale data.
export function grouped(n) {
	return String(n).replace(/\B(?=(\d{3})+$)/g, ',');
}

// A count for a badge of fixed width: exact up to 99,999, then 123k, 1.2M.
export function shortCount(n) {
	if (n < 100000) return String(n);
	for (const [size, unit] of [
		[1e12, 'T'],
		[1e9, 'G'],
		[1e6, 'M'],
		[1e3, 'k'],
	])
		if (n >= size) {
			const value = n / size;
			return `${value < 10 ? Math.floor(value * 10) / 10 : Math.floor(value)}${unit}`;
		}
	return String(n);
}

export function ordinal(n) {
	const tens = n % 100;
	const suffix = tens >= 11 && tens <= 13 ? 'th' : ({ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] ?? 'th');
	return `${n}${suffix}`;
}

// Output bytes as a quoted string: printable text as it is, the rest
// escaped as C++ would write it.
export function quotedBytes(bytes) {
	const text = new TextDecoder().decode(bytes);
	let out = '';
	for (const ch of text) {
		const code = ch.codePointAt(0);
		if (ch === '\n') out += '\\n';
		else if (ch === '\t') out += '\\t';
		else if (ch === '"') out += '\\"';
		else if (ch === '\\') out += '\\\\';
		else if (code < 32 || code === 127) out += `\\x${code.toString(16).padStart(2, '0')}`;
		else out += ch;
	}
	return `"${out}"`;
}
