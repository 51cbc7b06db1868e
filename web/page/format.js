// How values are written on the page: in the values table, on a test's
// line and in a step's sentence.

const CHAR_NAMES = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r', 39: "\\'", 92: '\\\\' };

// A char as C++ writes its literal: 'c', '\n', '\xff'.
export function charLiteral(code) {
	code &= 0xff;
	const shown = CHAR_NAMES[code] ?? (code >= 32 && code < 127 ? String.fromCharCode(code) : `\\x${code.toString(16).padStart(2, '0')}`);
	return `'${shown}'`;
}

// A value of a local or an operand of kind char, int32 or bool; null is a
// local not declared yet.
export function valueText(kind, value) {
	if (value === null || value === undefined) return '—';
	if (kind === 'bool') return value ? 'true' : 'false';
	if (kind === 'char') return charLiteral(value);
	return String(value);
}

// The values table also gives a char's code.
export function cellText(kind, value) {
	const text = valueText(kind, value);
	return kind === 'char' && value !== null && value !== undefined ? `${text} (${value & 0xff})` : text;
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
