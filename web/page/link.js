// A link to one moment of one run: #<program>?input=<bytes>&step=<N>.
// The input is run as if redirected from a file; each byte that is not an
// unreserved character of a URL is written %XX, so any bytes survive.

const UNRESERVED = /[A-Za-z0-9\-._~]/;

export function encodeBytes(bytes) {
	let out = '';
	for (const byte of bytes) {
		const ch = String.fromCharCode(byte);
		out += UNRESERVED.test(ch) ? ch : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
	}
	return out;
}

// %XX is that byte; any other character is its UTF-8 bytes, so a link typed
// by hand reads as it looks. A % not followed by two hex digits is itself.
export function decodeBytes(text) {
	const bytes = [];
	const encoder = new TextEncoder();
	for (let i = 0; i < text.length;) {
		if (text[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
			bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
			i += 3;
			continue;
		}
		const ch = String.fromCodePoint(text.codePointAt(i));
		bytes.push(...encoder.encode(ch));
		i += ch.length;
	}
	return Uint8Array.from(bytes);
}

// The fragment (without its #) as {program, input: Uint8Array | null,
// step: number | null, source: string | null, name?}; `source` is an edited
// program as the editor packs it (editor/share.js), still packed; `name`,
// there only when the link has one, what the learner named a program of
// their own.
export function parseMoment(fragment) {
	const [program, query = ''] = fragment.split(/\?(.*)/s);
	let input = null;
	let step = null;
	let source = null;
	let name = null;
	for (const pair of query.split('&')) {
		const [key, value = ''] = pair.split(/=(.*)/s);
		if (key === 'input') input = decodeBytes(value);
		else if (key === 'step' && /^\d+$/.test(value)) step = Number(value);
		else if (key === 'source') source = value;
		else if (key === 'name') name = new TextDecoder().decode(decodeBytes(value));
	}
	return name === null ? { program, input, step, source } : { program, input, step, source, name };
}

export function formatMoment({ program, input, step, source = null, name = null }) {
	const query = [];
	if (source !== null) query.push(`source=${source}`);
	if (name !== null) query.push(`name=${encodeBytes(new TextEncoder().encode(name))}`);
	if (input !== null && input !== undefined) query.push(`input=${encodeBytes(input)}`);
	if (step !== null && step !== undefined) query.push(`step=${step}`);
	return query.length ? `${program}?${query.join('&')}` : program;
}
