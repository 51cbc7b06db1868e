// What the terminal of one run was given, in order: the program's output
// with each byte's position in it, and the echo of what was typed with the
// step that was the latest then. From it the screen is laid out as it stood
// at any output position, for the step shown.

// The output and echo kept, in bytes; older chunks are let go.
const KEPT_BYTES = 2 << 20;
// Laying out a screen starts this far back from its end, at a line's start.
const LAYOUT_BACK = 32768;

export class Transcript {
	constructor(cols = 80) {
		this.cols = cols;
		this.chunks = []; // {from, bytes} or {at, echo, step}
		this.written = 0; // output bytes so far
		this.keptFrom = 0; // the first output position still kept
		this.keptBytes = 0;
	}

	output(bytes) {
		this.chunks.push({ from: this.written, bytes });
		this.written += bytes.length;
		this.keep(bytes.length);
	}

	// `step`: the number of the latest step when the text was echoed.
	echo(text, step) {
		const last = this.chunks[this.chunks.length - 1];
		if (last?.echo !== undefined && last.at === this.written && last.step === step) last.echo += text;
		else this.chunks.push({ at: this.written, echo: text, step });
		this.keep(text.length);
	}

	keep(added) {
		this.keptBytes += added;
		while (this.keptBytes > KEPT_BYTES && this.chunks.length > 1) {
			const gone = this.chunks.shift();
			this.keptBytes -= gone.bytes?.length ?? gone.echo.length;
			this.keptFrom = this.chunks.find((c) => c.bytes)?.from ?? this.written;
		}
	}

	// The output bytes from..to, or null when they are not all here (let go,
	// or never received: a run stopped with output still in its buffer).
	bytes(from, to) {
		if (from < this.keptFrom || to > this.written) return null;
		const out = new Uint8Array(to - from);
		for (const chunk of this.chunks) {
			if (!chunk.bytes) continue;
			const start = Math.max(from, chunk.from);
			const end = Math.min(to, chunk.from + chunk.bytes.length);
			if (start < end) out.set(chunk.bytes.subarray(start - chunk.from, end - chunk.from), start - from);
		}
		return out;
	}

	// The screen once the output up to position `cut` was written, with the
	// echo typed by then: rows of cells {ch, position} (position: of the
	// output byte, or null for echo and blanks; echo cells have `step`).
	// Null when that output is no longer kept.
	screen(cut = this.written) {
		if (cut < this.keptFrom) return null;
		const rows = [[]];
		let col = 0;
		const newline = () => {
			rows.push([]);
			col = 0;
		};
		const put = (cell) => {
			if (col >= this.cols) newline();
			const row = rows[rows.length - 1];
			while (row.length < col) row.push({ ch: ' ', position: null });
			row[col++] = cell;
		};
		const control = (ch) => {
			if (ch === '\n') newline();
			else if (ch === '\r') col = 0;
			else if (ch === '\b') col = Math.max(0, Math.min(col, this.cols - 1) - 1);
			else if (ch === '\t') col = Math.min(this.cols - 1, (col | 7) + 1);
			else return false;
			return true;
		};
		// A long output is laid out from a line's start not far before its end.
		let start = Math.max(this.keptFrom, cut - LAYOUT_BACK);
		if (start > this.keptFrom) {
			const before = this.bytes(start, cut) ?? new Uint8Array();
			const newlineAt = before.indexOf(10);
			start = newlineAt < 0 ? cut : start + newlineAt + 1;
		}
		for (const chunk of this.chunks) {
			if (chunk.echo !== undefined) {
				if (chunk.at < start || chunk.at > cut) continue;
				for (const ch of chunk.echo.replaceAll('\r\n', '\n')) {
					if (!control(ch) && ch >= ' ') put({ ch, position: null, step: chunk.step });
				}
				continue;
			}
			const end = chunk.from + chunk.bytes.length;
			if (end <= start) continue;
			if (chunk.from >= cut) break;
			const from = Math.max(start, chunk.from);
			decode(chunk.bytes.subarray(from - chunk.from, Math.min(end, cut) - chunk.from), from, (ch, position) => {
				if (!control(ch) && ch >= ' ' && ch !== '\x7f') put({ ch, position });
			});
			if (end > cut) break;
		}
		return rows;
	}
}

// UTF-8 as a terminal decodes it: each invalid byte is U+FFFD. Calls
// each(character, position of its first byte).
function decode(bytes, from, each) {
	const multibyte = new TextDecoder();
	for (let i = 0; i < bytes.length;) {
		const b = bytes[i];
		if (b < 0x80) {
			each(String.fromCharCode(b), from + i++);
			continue;
		}
		const length = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xf0 && b < 0xf5 ? 4 : 0;
		let ok = length > 0 && i + length <= bytes.length;
		for (let k = 1; ok && k < length; k++) ok = (bytes[i + k] & 0xc0) === 0x80;
		if (!ok) {
			each('\ufffd', from + i);
			i++;
			continue;
		}
		const text = multibyte.decode(bytes.subarray(i, i + length));
		each(text, from + i);
		i += length;
	}
}
