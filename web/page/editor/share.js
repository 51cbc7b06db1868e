// An edited program kept in the browser and carried by a link.
//
// A link carries the source as `source=<base64url of the deflate-raw
// compressed UTF-8 text>` among the fragment's parameters
// (#<program>?source=...&input=...&step=N).  The edits are kept per program
// in localStorage, so that they survive a reload; Reset forgets them.

async function pipe(bytes, transform) {
	const stream = new Blob([bytes]).stream().pipeThrough(transform);
	return new Uint8Array(await new Response(stream).arrayBuffer());
}

function base64url(bytes) {
	let binary = '';
	for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
	return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unbase64url(text) {
	if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
	const padded = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
	return Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
}

// The source as a link's parameter value.
export async function packSource(text) {
	return base64url(await pipe(new TextEncoder().encode(text), new CompressionStream('deflate-raw')));
}

// The source a link's parameter carries; throws on a value that is not one.
export async function unpackSource(value) {
	const bytes = await pipe(unbase64url(value), new DecompressionStream('deflate-raw'));
	return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

// Where the edit of `program` is kept.
export const keptKey = (program) => `playground.edit.${program}`;

// The storage may be missing or refuse (private windows, a full quota): the
// edit then lives as long as the page.
function storage() {
	try {
		return globalThis.localStorage ?? null;
	} catch {
		return null;
	}
}

// The kept edit of `program`, or null.
export function keptSource(program) {
	try {
		const kept = JSON.parse(storage()?.getItem(keptKey(program)) ?? 'null');
		return typeof kept?.source === 'string' ? kept.source : null;
	} catch {
		return null;
	}
}

// Keeps `source` as the edit of `program`; the original (or null) forgets
// it, so that a later change of the program is seen.  Returns whether the
// browser kept it.
export function keepSource(program, source, original) {
	const store = storage();
	if (!store) return false;
	try {
		if (source === null || source === original) store.removeItem(keptKey(program));
		else store.setItem(keptKey(program), JSON.stringify({ source }));
		return true;
	} catch {
		return false;
	}
}

// A program of the learner's own keeps its name beside its text.
export const keptNameKey = (program) => `playground.name.${program}`;

export function keptName(program) {
	try {
		const name = storage()?.getItem(keptNameKey(program)) ?? null;
		return name?.trim() ? name : null;
	} catch {
		return null;
	}
}

export function keepName(program, name) {
	try {
		storage()?.setItem(keptNameKey(program), name);
	} catch {
		// Not kept: the name lasts as long as the page, as the text does.
	}
}
