// The dialogue tables as the checker reads them (tools/exercise-check/
// table.cpp; programs/README.md describes the format): plain JSON, where a
// string stands for the bytes of its UTF-8 and {"hex": "ff"} for bytes that
// are no character's, with the checker's rules for every field.  Bytes come
// back as strings of code points 0 to 255, one a byte; names and whys as
// text.  JSON.parse names the line of a mistake in the JSON; one in a field
// is named by its case and the field, as JSON.parse keeps no places.

const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

class TableError extends Error {}

// Deeper than any table needs, as the checker has it.
const depthMax = 32;
const modes = { 'line-ends': 'lineEnds', case: 'letterCase', whitespace: 'whitespace', numbers: 'numbers' };
const visibilities = ['visible', 'hidden', 'after_due_date', 'after_published'];

// JSON.parse's message, with the line of the place it gives.
function parsed(text, file) {
	try {
		return JSON.parse(text);
	} catch (error) {
		const at = /at position (\d+)/.exec(error.message);
		const line = at ? text.slice(0, Number(at[1])).split('\n').length : 1;
		throw new TableError(`${file}:${line}: ${error.message}`);
	}
}

// The first member given twice in one object, which JSON.parse would let
// the last of win; the text is JSON already.
function memberTwice(text) {
	const open = [];
	for (let pos = 0; pos < text.length; pos++) {
		const ch = text[pos];
		if (ch === '"') {
			let end = pos + 1;
			while (text[end] !== '"') end += text[end] === '\\' ? 2 : 1;
			const name = text.slice(pos, end + 1);
			pos = end;
			while (' \t\n\r'.includes(text[end + 1])) end++;
			if (text[end + 1] !== ':') continue;
			const keys = open[open.length - 1];
			const key = JSON.parse(name);
			if (keys.has(key)) return key;
			keys.add(key);
		} else if (ch === '{' || ch === '[') {
			open.push(new Set());
		} else if (ch === '}' || ch === ']') {
			open.pop();
		}
	}
	return null;
}

// What JSON lets through and the checker's library does not: a surrogate
// that stands alone, a number too large, nesting past depthMax.
function sound(value, fail, depth = 0) {
	if (depth > depthMax) fail(`lists and objects nested more than ${depthMax} deep`);
	if (typeof value === 'string' && /\p{Cs}/u.test(value)) fail('a surrogate stands alone: it is no character');
	if (typeof value === 'number' && !Number.isFinite(value)) fail('a number too large');
	if (value && typeof value === 'object') for (const item of Object.values(value)) sound(item, fail, depth + 1);
}

// A string of text as the byte string of its UTF-8.
function encodeBytes(text) {
	return String.fromCharCode(...new TextEncoder().encode(text));
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const whole = (value, most) => Number.isInteger(value) && value >= 0 && value <= most;

function unknown(object, known, fail, what) {
	for (const key of Object.keys(object)) if (!known.includes(key)) fail(`unknown field "${key}" (${what})`);
}

// A string, bytes in hexadecimal, or a list of them one after another.
function bytes(value, key, fail) {
	const rule = `"${key}" must be a string, {"hex": "..."} for bytes that are no character's, or a list of them`;
	const piece = (item) => {
		if (typeof item === 'string') return encodeBytes(item);
		if (!isObject(item) || Object.keys(item).length !== 1 || !('hex' in item)) fail(rule);
		if (typeof item.hex !== 'string' || !/^(?:[0-9a-fA-F]{2} *)*$/.test(item.hex))
			fail('"hex" must be a string of two hexadecimal digits a byte, with blanks between bytes or none, as in "ff" or "c3 a9"');
		return item.hex.replace(/ /g, '').replace(/../g, (two) => String.fromCharCode(parseInt(two, 16)));
	};
	return Array.isArray(value) ? value.map(piece).join('') : piece(value);
}

function comparison(value, fail) {
	const rule = '"compare" must be "exact", "line-ends", "case", "whitespace", "numbers" or a list of them';
	const names = Array.isArray(value) ? value : [value];
	if (names.length === 0) fail(rule);
	const compare = { lineEnds: false, letterCase: false, whitespace: false, numbers: false, absolute: 0, relative: 0 };
	for (const name of names) {
		if (name === 'exact') {
			if (names.length > 1) fail('"exact" stands alone: with it no difference goes uncounted');
			continue;
		}
		if (typeof name !== 'string' || !Object.hasOwn(modes, name)) fail(rule);
		if (compare[modes[name]]) fail(`"${name}" is given twice`);
		compare[modes[name]] = true;
	}
	return compare;
}

function tolerance(value, compare, fail) {
	const rule = '"tolerance" must be an object with "absolute", "relative" or both, each a number from 0 up';
	if (!isObject(value) || Object.keys(value).length === 0) fail(rule);
	const bounds = { absolute: 0, relative: 0 };
	for (const [key, bound] of Object.entries(value)) {
		if (!(key in bounds) || typeof bound !== 'number' || !(bound >= 0)) fail(rule);
		bounds[key] = bound;
	}
	return { ...compare, ...bounds };
}

function visibility(value, fail) {
	if (!visibilities.includes(value)) fail('"visibility" must be "visible", "hidden", "after_due_date" or "after_published"');
	return value;
}

function readCase(c, defaults, fail) {
	if (!isObject(c)) fail('a case is an object with "name", "input" and "output"');
	unknown(
		c,
		['name', 'why', 'input', 'output', 'status', 'example', 'points', 'turns', 'compare', 'tolerance', 'visibility'],
		fail,
		'a case has name, why, input, output, status, example, points, turns, compare, tolerance, visibility',
	);
	for (const key of ['name', 'input', 'output']) if (!(key in c)) fail(`the case has no "${key}"`);
	if (typeof c.name !== 'string') fail('"name" must be a string');
	if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(c.name)) fail(`the name "${c.name}" is not made of letters, digits and _ with no digit first`);
	if ('why' in c && typeof c.why !== 'string') fail('"why" must be a string');
	const entry = {
		name: c.name,
		why: c.why ?? '',
		input: bytes(c.input, 'input', fail),
		output: bytes(c.output, 'output', fail),
		status: c.status ?? 0,
		example: c.example ?? false,
		points: c.points ?? 1,
		compare:
			'compare' in c
				? { ...comparison(c.compare, fail), absolute: defaults.compare.absolute, relative: defaults.compare.relative }
				: defaults.compare,
		visibility: 'visibility' in c ? visibility(c.visibility, fail) : defaults.visibility,
	};
	if (!whole(entry.status, 255)) fail('"status" must be a whole number from 0 to 255');
	if (typeof entry.example !== 'boolean') fail('"example" must be true or false');
	if (typeof entry.points !== 'number' || !(entry.points >= 0 && entry.points <= 1e6)) fail('"points" must be a number from 0 to 1000000');
	if ('tolerance' in c) {
		if (!entry.compare.numbers) fail('"tolerance" is for "numbers", which the case does not compare with');
		entry.compare = tolerance(c.tolerance, entry.compare, fail);
	}
	if ('turns' in c) {
		const size = entry.output.length;
		const rule = `"turns" must be a list of output lengths, each at least the one before it and at most the output's ${size} ${size === 1 ? 'byte' : 'bytes'}`;
		if (!Array.isArray(c.turns)) fail(rule);
		const lines = (entry.input.match(/\n/g) ?? []).length + (entry.input && !entry.input.endsWith('\n') ? 1 : 0);
		const most = lines + 8;
		if (c.turns.length > most)
			fail(`"turns" has ${c.turns.length} turns; the input's lines and the Ctrl-D typed after them make at most ${most}`);
		c.turns.forEach((turn, i) => {
			if (!whole(turn, size) || (i > 0 && turn < c.turns[i - 1])) fail(rule);
		});
		entry.turns = c.turns;
	}
	return entry;
}

// The table in `source` (a Buffer or a string): { program, cases }, each
// case with name, why, input, output, status, example, points, compare,
// visibility and, if it has them, turns; input and output as byte strings.
export function readTable(source, file = 'table') {
	let text = source;
	if (typeof source !== 'string') {
		try {
			text = utf8.decode(source);
		} catch {
			throw new TableError(
				`${file}: the file is not UTF-8: save it as UTF-8, and write bytes that are no character's as {"hex": "ff"}, alone or in a list with strings`,
			);
		}
	}
	if (text.startsWith('\ufeff')) throw new TableError(`${file}:1: the file begins with a byte order mark; save it as UTF-8 without one`);
	const table = parsed(text, file);
	const failIn = (where) => (message) => {
		throw new TableError(`${file}: ${where}${message}`);
	};
	const fail = failIn('');
	sound(table, fail);
	const twice = memberTwice(text);
	if (twice !== null) fail(`"${twice}" is given twice in one object`);
	if (!isObject(table)) fail('a table is an object with "program" and "cases"');
	unknown(
		table,
		['program', 'cases', 'compare', 'tolerance', 'visibility'],
		fail,
		'a table has "program", "cases", "compare", "tolerance" and "visibility"',
	);
	if (typeof table.program !== 'string' || table.program === '' || /[/\\]/.test(table.program))
		fail('"program" must be a string naming the program');
	const defaults = {
		compare: 'compare' in table ? comparison(table.compare, fail) : comparison('exact', fail),
		visibility: 'visibility' in table ? visibility(table.visibility, fail) : 'visible',
	};
	if ('tolerance' in table) defaults.compare = tolerance(table.tolerance, defaults.compare, fail);
	if (!Array.isArray(table.cases)) fail('"cases" must be a list of cases');
	if (table.cases.length === 0) fail('the table has no cases');
	const seen = new Set();
	const cases = table.cases.map((c, i) => {
		const entry = readCase(c, defaults, failIn(`case ${i + 1}: `));
		if (seen.has(entry.name)) failIn(`case ${i + 1}: `)(`the name "${entry.name}" is taken by another case`);
		seen.add(entry.name);
		return entry;
	});
	if ('tolerance' in table && !cases.some((c) => c.compare.numbers))
		fail('"tolerance" is for "numbers", and no case compares with "numbers"');
	return { program: table.program, cases };
}
