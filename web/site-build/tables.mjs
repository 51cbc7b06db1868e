// The dialogue tables as the checker reads them (tools/exercise-check/
// table.cpp; programs/README.md describes the format): JSON, where a
// string stands for the bytes of its UTF-8, with the escape \xHH for the
// byte HH besides JSON's own.  Bytes come back as strings of code points
// 0 to 255, one a byte; names and whys as text.

const utf8 = new TextDecoder('utf-8', { fatal: true });

class TableError extends Error {}

// JSON with \xHH, to values whose strings are byte strings.
function parse(text, file) {
	let pos = 0;
	const fail = (message) => {
		const line = text.slice(0, pos).split('\n').length;
		throw new TableError(`${file}:${line}: ${message}`);
	};
	const blank = () => {
		while (pos < text.length && ' \t\n\r'.includes(text[pos])) pos++;
	};
	const hex = (count) => {
		const digits = text.slice(pos, pos + count);
		if (digits.length < count || !/^[0-9a-fA-F]+$/.test(digits))
			fail(`\\${count === 2 ? 'x' : 'u'} is followed by ${count} hexadecimal digits`);
		pos += count;
		return parseInt(digits, 16);
	};
	const string = () => {
		pos++;
		let bytes = '';
		for (;;) {
			if (pos >= text.length) fail('a string that does not end');
			const ch = text[pos];
			if (ch === '"') {
				pos++;
				return bytes;
			}
			if (ch === '\\') {
				const kind = text[pos + 1];
				pos += 2;
				const simple = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
				if (kind in simple) {
					bytes += simple[kind];
				} else if (kind === 'x') {
					bytes += String.fromCharCode(hex(2));
				} else if (kind === 'u') {
					let code = hex(4);
					if (code >= 0xd800 && code < 0xdc00) {
						if (text.slice(pos, pos + 2) !== '\\u') fail('a surrogate without its second half');
						pos += 2;
						const low = hex(4);
						if (low < 0xdc00 || low >= 0xe000) fail('a surrogate without its second half');
						code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
					} else if (code >= 0xdc00 && code < 0xe000) {
						fail('a surrogate standing alone');
					}
					bytes += encodeBytes(String.fromCodePoint(code));
				} else {
					fail(`\\${kind} is no escape`);
				}
				continue;
			}
			if (ch.charCodeAt(0) < 0x20) fail('a control character stands in a string as it is');
			const point = text.codePointAt(pos);
			const char = String.fromCodePoint(point);
			bytes += encodeBytes(char);
			pos += char.length;
		}
	};
	const value = () => {
		blank();
		const ch = text[pos];
		if (ch === '{') {
			pos++;
			const object = {};
			blank();
			if (text[pos] === '}') {
				pos++;
				return object;
			}
			for (;;) {
				blank();
				if (text[pos] !== '"') fail("expected a member's name");
				const key = utf8.decode(bytesOf(string()));
				if (Object.hasOwn(object, key)) fail(`"${key}" is given twice in one object`);
				blank();
				if (text[pos++] !== ':') fail(`expected ':' after "${key}"`);
				object[key] = value();
				blank();
				if (text[pos] === '}') {
					pos++;
					return object;
				}
				if (text[pos++] !== ',') fail("expected ',' or '}'");
			}
		}
		if (ch === '[') {
			pos++;
			const list = [];
			blank();
			if (text[pos] === ']') {
				pos++;
				return list;
			}
			for (;;) {
				list.push(value());
				blank();
				if (text[pos] === ']') {
					pos++;
					return list;
				}
				if (text[pos++] !== ',') fail("expected ',' or ']'");
			}
		}
		if (ch === '"') return { bytes: string() };
		const literal = /^(?:true|false|null|-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?)/.exec(text.slice(pos, pos + 64));
		if (!literal) fail('expected a value');
		pos += literal[0].length;
		return JSON.parse(literal[0]);
	};
	const result = value();
	blank();
	if (pos < text.length) fail('text after the table');
	return result;
}

// A string of text as the byte string of its UTF-8.
function encodeBytes(text) {
	return String.fromCharCode(...new TextEncoder().encode(text));
}

function bytesOf(byteString) {
	return Uint8Array.from(byteString, (ch) => ch.charCodeAt(0));
}

function textOf(member, what) {
	if (typeof member?.bytes !== 'string') throw new TableError(`${what} must be a string`);
	return utf8.decode(bytesOf(member.bytes));
}

// A string, or a list of strings written one after another.
function joined(member, what) {
	if (typeof member?.bytes === 'string') return member.bytes;
	if (Array.isArray(member) && member.every((item) => typeof item?.bytes === 'string')) return member.map((item) => item.bytes).join('');
	throw new TableError(`"${what}" must be a string or a list of strings`);
}

// The table in `source` (a Buffer or a string): { program, cases }, each
// case with name, why, input, output, status, example, points and, if it
// has them, turns; input and output as byte strings.
export function readTable(source, file = 'table') {
	const text = typeof source === 'string' ? source : utf8.decode(source);
	const table = parse(text, file);
	return {
		program: textOf(table.program, '"program"'),
		cases: table.cases.map((c) => ({
			name: textOf(c.name, '"name"'),
			why: c.why === undefined ? '' : textOf(c.why, '"why"'),
			input: joined(c.input, 'input'),
			output: joined(c.output, 'output'),
			status: c.status ?? 0,
			example: c.example === true,
			points: c.points ?? 1,
			...(Array.isArray(c.turns) ? { turns: c.turns } : {}),
		})),
	};
}
