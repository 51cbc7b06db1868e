// The terminal: one xterm.js terminal for each run, so that no output of an
// old run reaches a new one, with the line discipline of tty.js between the
// keys and the program. Input reaches the program whatever sends it: keys,
// paste (Ctrl-V, Shift-Insert, Ctrl-Shift-V, the menu), and text that comes
// without a key event (dictation, emoji pickers, on-screen keyboards).
import { Terminal } from '@xterm/xterm';
import { LineDiscipline } from './tty.js';

export const COLS = 80;
const ROWS = 24;
const MIN_ROWS = 8;
// Bytes typed by the buttons for a touch screen.
const CTRL_C = '\x03';
const CTRL_D = '\x04';

// A page whose storage is blocked still works, without remembering.
export function setting(name, value) {
	try {
		if (value === undefined) return localStorage.getItem(name);
		localStorage.setItem(name, value);
	} catch {
		return null;
	}
	return value;
}

function terminalTheme() {
	const style = getComputedStyle(document.documentElement);
	const get = (name) => style.getPropertyValue(name).trim();
	return {
		background: get('--term-bg'),
		foreground: get('--term-fg'),
		cursor: get('--term-fg'),
		selectionBackground: get('--term-selection'),
	};
}

export class TerminalView extends EventTarget {
	// element: where the terminal goes. Event 'row' (detail: the row's
	// transcript cells) when a row of a run that is over is clicked.
	constructor(element) {
		super();
		this.element = element;
		this.term = null;
		this.run = null;
		this.column = 0; // the cursor's column as the page's writes leave it
		this.screenReader = setting('screen-reader') !== 'off';
		// Tab moves the focus on, instead of typing a tab, after Escape, with
		// Shift, once the run is over, or when the focus came in by Tab.
		this.tabLeaves = false;
		this.tabbing = false;
		document.addEventListener('keydown', (e) => (this.tabbing = e.key === 'Tab'), { capture: true });
		document.addEventListener('mousedown', () => (this.tabbing = false), { capture: true });
		matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
			if (this.term) this.term.options.theme = terminalTheme();
		});
		this.tty = new LineDiscipline({
			echo: (text) => this.echo(text),
			column: () => this.column,
			send: (bytes) => this.run?.send(bytes),
			end: () => this.run?.end(),
			interrupt: () => this.run?.stop(),
		});
	}

	// A new terminal for the run; the old one goes with everything it held.
	attach(run) {
		this.term?.dispose();
		this.run = run;
		this.column = 0;
		this.tty.line = [];
		this.tty.redirected = run.redirected;
		const term = (this.term = new Terminal({
			cols: COLS,
			rows: MIN_ROWS,
			scrollback: 1000,
			screenReaderMode: this.screenReader,
			fontFamily: getComputedStyle(document.documentElement).getPropertyValue('--code').trim(),
			fontSize: 14,
			theme: terminalTheme(),
		}));
		term.open(this.element);
		term.onData((data) => {
			if (this.run === run && !run.over) this.tty.input(data);
		});
		term.attachCustomKeyEventHandler((e) => this.key(e));
		this.textInput(term);
		term.textarea?.addEventListener('focus', () => {
			if (this.tabbing) this.tabLeaves = true;
		});
		run.addEventListener('output', (e) => {
			if (this.run !== run) return;
			const { text, bytes } = e.detail;
			this.write(text, () => run.drawn(bytes.length));
		});
		term.element.addEventListener('click', (e) => this.clicked(e));
		return term;
	}

	// xterm.js drops text that comes without a key event while its
	// screen-reader mode is on; it is typed here instead, as xterm types it
	// when the mode is off.
	textInput(term) {
		const area = term.textarea;
		if (!area) return;
		let keyDown = false;
		let keyPressed = false;
		area.addEventListener('keydown', () => ((keyDown = true), (keyPressed = false)), { capture: true });
		area.addEventListener('keypress', () => (keyPressed = true), { capture: true });
		area.addEventListener('keyup', () => (keyDown = false), { capture: true });
		area.addEventListener('input', (e) => {
			if (!term.options.screenReaderMode || !e.data || e.inputType !== 'insertText') return;
			if ((e.composed && keyDown) || keyPressed) return;
			if (this.run && !this.run.over) this.tty.input(e.data);
		});
	}

	key(e) {
		if (e.type !== 'keydown') return true;
		if (e.key !== 'Tab') {
			const leaves = e.key === 'Escape';
			this.tabLeaves = leaves;
			if (leaves) return false;
		}
		// The browser pastes: xterm would type ^V.
		if ((e.key === 'v' || e.key === 'V') && (e.ctrlKey || e.metaKey) && !e.altKey) return false;
		if (e.key === 'Insert' && e.shiftKey) return false;
		if (e.key === 'Tab') {
			const leaves = this.tabLeaves || e.shiftKey || !this.run || this.run.over;
			this.tabLeaves = false;
			return !leaves;
		}
		return true;
	}

	// What the buttons type: Ctrl-C, or Ctrl-D.
	press(which) {
		if (this.run && !this.run.over) this.tty.input(which === 'end' ? CTRL_D : CTRL_C);
		this.focus();
	}

	// No run: the terminal and what it held go, until the next attach.
	detach() {
		this.term?.dispose();
		this.term = null;
		this.run = null;
	}

	// The terminal gets the focus and comes into view: a run started by a
	// button further down the page is seen as it runs.
	focus() {
		this.tabLeaves = false;
		this.term?.focus();
		this.element.scrollIntoView({ block: 'nearest' });
	}

	setScreenReader(on) {
		this.screenReader = on;
		setting('screen-reader', on ? 'on' : 'off');
		if (this.term) this.term.options.screenReaderMode = on;
	}

	echo(text) {
		this.run?.transcript.echo(text, this.run.trace.total);
		this.write(text);
	}

	// Writes to the terminal, keeping the cursor's column for the width of an
	// echoed tab, and lets the terminal grow to show what it holds.
	write(text, done) {
		for (const ch of text) {
			if (ch === '\r') this.column = 0;
			else if (ch === '\b') this.column = Math.max(0, this.column - 1);
			else if (ch === '\t') this.column = Math.min(COLS - 1, (this.column | 7) + 1);
			else if (ch >= ' ') this.column = (this.column + 1) % COLS;
		}
		const term = this.term;
		term.write(text, () => {
			const buffer = term.buffer.active;
			const needed = Math.min(ROWS, buffer.baseY + buffer.cursorY + 2);
			if (needed > term.rows) term.resize(COLS, needed);
			done?.();
		});
	}

	// A click on a row of a finished run's terminal: the row as the
	// transcript lays it out, for the step that wrote it.
	clicked(e) {
		const run = this.run;
		if (!run?.over || !this.term) return;
		const rows = this.term.element.querySelector('.xterm-rows');
		if (!rows) return;
		const box = rows.getBoundingClientRect();
		const row = Math.floor(((e.clientY - box.top) / box.height) * this.term.rows);
		if (row < 0 || row >= this.term.rows) return;
		// The cursor's row is the transcript's last.
		const buffer = this.term.buffer.active;
		const above = buffer.baseY + buffer.cursorY - (buffer.viewportY + row);
		const screen = run.transcript.screen();
		const cells = above >= 0 ? screen?.[screen.length - 1 - above] : undefined;
		if (cells) this.dispatchEvent(new CustomEvent('row', { detail: cells }));
	}
}
