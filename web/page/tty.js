// The line discipline of a terminal in its usual (canonical) mode: what is
// typed is echoed and collected into a line, which goes to the program only
// when it is complete. Keys arrive as xterm's onData strings.
const encoder = new TextEncoder();

export class LineDiscipline {
	// echo(text): show text on the terminal; column(): the cursor's column;
	// send(bytes): a line (or, after Ctrl-D, what was typed) for the program;
	// end(): end of input; interrupt(): Ctrl-C.
	constructor({ echo, column, send, end, interrupt }) {
		Object.assign(this, { echo, column, send, end, interrupt });
		this.line = []; // what was typed, each item {bytes, width} for one key
		this.redirected = false; // input comes from elsewhere: only Ctrl-C counts
	}

	input(data) {
		for (const ch of data) {
			const code = ch.codePointAt(0);
			if (code === 3) {
				this.line = [];
				this.echo('^C');
				this.interrupt();
				return;
			}
			if (this.redirected) continue;
			if (code === 13 || code === 10) {
				this.echo('\r\n');
				this.flush([10]);
			} else if (code === 4) {
				// As on a tty, Ctrl-D sends what was typed; on an empty line
				// that is nothing, which the program reads as the end.
				if (this.line.length) this.flush([]);
				else this.end();
			} else if (code === 0x7f || code === 8) {
				this.erase(1);
			} else if (code === 0x15) {
				this.erase(this.line.length);
			} else if (code === 9) {
				const width = 8 - (this.column() % 8);
				this.type([9], '\t', width);
			} else if (code < 32) {
				this.type([code], '^' + String.fromCharCode(code + 64), 2);
			} else {
				this.type(encoder.encode(ch), ch, 1);
			}
		}
	}

	type(bytes, shown, width) {
		this.line.push({ bytes, width });
		this.echo(shown);
	}

	erase(keys) {
		const gone = this.line.splice(Math.max(0, this.line.length - keys));
		const width = gone.reduce((sum, key) => sum + key.width, 0);
		if (width) this.echo('\b \b'.repeat(width));
	}

	flush(tail) {
		const bytes = new Uint8Array(this.line.reduce((n, key) => n + key.bytes.length, tail.length));
		let at = 0;
		for (const key of this.line) {
			bytes.set(key.bytes, at);
			at += key.bytes.length;
		}
		bytes.set(tail, at);
		this.line = [];
		this.send(bytes);
	}
}
