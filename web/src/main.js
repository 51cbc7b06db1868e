import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import './style.css';
import programs from 'virtual:programs';
import { highlight } from './highlight.js';
import { LineDiscipline } from './tty.js';
import { Trace } from './trace.js';

const $ = (id) => document.getElementById(id);
const engineURL = (file) => new URL(`engine/${file}`, document.baseURI);

// ---- the terminal ---------------------------------------------------------

const COLS = 80;
const term = new Terminal({
	cols: COLS,
	rows: 24,
	scrollback: 1000,
	screenReaderMode: setting('screen-reader') !== 'off',
	fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
	fontSize: 15,
	theme: terminalTheme(),
});
term.open($('terminal'));
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => (term.options.theme = terminalTheme()));

// A page whose storage is blocked still works, without remembering.
function setting(name, value) {
	try {
		if (value === undefined) return localStorage.getItem(name);
		localStorage.setItem(name, value);
	} catch {
		return null;
	}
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

// The cursor's column as the page's own writes leave it, for the width of
// an echoed tab.
let column = 0;
function show(text, done) {
	for (const ch of text) {
		if (ch === '\r') column = 0;
		else if (ch === '\b') column = Math.max(0, column - 1);
		else if (ch === '\t') column = Math.min(COLS - 1, (column | 7) + 1);
		else if (ch >= ' ') column = (column + 1) % COLS;
	}
	term.write(text, done);
}

const tty = new LineDiscipline({
	echo: (text) => show(text),
	column: () => column,
	send: (bytes) => run?.post({ type: 'line', bytes }),
	end: () => run?.post({ type: 'eof' }),
	interrupt: () => run?.stop(),
});
term.onData((data) => {
	if (run && !run.over) tty.input(data);
});
// Tab is a key the program can read, so while a run is live it is typed;
// Escape first lets the next Tab (or any Shift-Tab) move the focus on. Once
// the run is over, Tab moves the focus as everywhere else.
let tabLeaves = false;
term.attachCustomKeyEventHandler((e) => {
	if (e.type !== 'keydown') return true;
	if (e.key === 'Escape') {
		tabLeaves = true;
		return false;
	}
	const leaves = e.key === 'Tab' && (tabLeaves || e.shiftKey || !run || run.over);
	tabLeaves = false;
	return !leaves;
});

$('screen-reader').checked = term.options.screenReaderMode;
$('screen-reader').addEventListener('change', (e) => {
	term.options.screenReaderMode = e.target.checked;
	setting('screen-reader', e.target.checked ? 'on' : 'off');
});

// ---- one run of a program in its own worker -------------------------------

class Run {
	constructor(program, input) {
		this.trace = new Trace();
		this.state = 'loading';
		this.waiting = null;
		this.reads = 0; // how many times the program has waited for input
		this.shown = null; // index of the step shown, null: the latest
		this.status = null;
		this.decoder = new TextDecoder('utf-8');
		this.writing = 0; // output given to the terminal and not yet taken in
		this.begun = new Promise((resolve) => (this.shownBegun = resolve));
		const early = takeEarlyRun(program, input);
		this.worker = early?.worker ?? new Worker(engineURL('worker.js'), { type: 'module' });
		this.worker.onmessage = (e) => this.receive(e.data);
		this.worker.onerror = (e) => {
			e.preventDefault();
			this.fail(e.message || 'the engine could not start');
		};
		if (early) for (const message of early.messages) this.receive(message);
		else this.worker.postMessage({ type: 'start', program, base: engineURL('').href, input });
	}

	get over() {
		return ['exited', 'stopped', 'error'].includes(this.state);
	}

	post(message) {
		if (this.over) return;
		this.worker.postMessage(message);
		if (this.state === 'waiting') this.resume();
	}

	resume() {
		this.state = 'running';
		this.waiting = null;
		this.shown = null;
	}

	receive(message) {
		if (this.over) return;
		switch (message.type) {
			case 'ready':
				if (this.state === 'loading') this.state = 'running';
				break;
			case 'output': {
				const { bytes } = message;
				// A terminal shows the bytes as UTF-8, an invalid one as U+FFFD;
				// its driver turns each newline into CR LF.
				const text = this.decoder.decode(bytes, { stream: true }).replaceAll('\n', '\r\n');
				this.writing++;
				show(text, () => {
					this.writing--;
					this.shownBegun();
					this.over || this.worker.postMessage({ type: 'ack', bytes: bytes.length });
				});
				break;
			}
			case 'trace':
				// A program that waits takes no step: steps after 'waiting' mean
				// that a line typed ahead had already reached it.
				if (this.state === 'waiting' && message.steps.length) this.resume();
				this.trace.add(message);
				break;
			case 'waiting':
				this.state = 'waiting';
				this.waiting = message.line;
				this.reads++;
				if (this.writing === 0) this.shownBegun();
				break;
			case 'exit':
				this.finish('exited', message.status);
				break;
			case 'error':
				this.fail(message.message);
				break;
		}
		redraw();
	}

	finish(state, status) {
		show(this.decoder.decode());
		this.state = state;
		this.status = status;
		this.waiting = null;
		this.worker.terminate();
		this.shownBegun();
		redraw();
	}

	fail(message) {
		this.error = message;
		this.finish('error', null);
	}

	stop() {
		this.finish('stopped', null);
	}
}

// The run that index.html started for the program of the fragment, if it
// is this one; any other is ended.
function takeEarlyRun(program, input) {
	const early = window.earlyRun;
	window.earlyRun = null;
	if (early && (early.program !== program || input !== null)) early.worker.terminate();
	return early?.program === program && input === null ? early : null;
}

// ---- the page -------------------------------------------------------------

let run = null;
let current = null; // {name, meta, lines: Map line -> element}

function start(input = null) {
	run?.over || run?.finish('stopped', null);
	if (run) term.reset();
	column = 0;
	tty.line = [];
	tty.redirected = input !== null;
	run = new Run(current.name, input);
	redraw();
	term.focus();
}

async function open(name) {
	const program = programs.find((p) => p.name === name);
	$('index').hidden = program !== undefined;
	$('playground').hidden = program === undefined;
	for (const link of document.querySelectorAll('#program-list a'))
		link.toggleAttribute('aria-current', link.dataset.program === name);
	if (!program) {
		showIndex();
		keepOffline();
		takeEarlyRun(null, null);
		run?.over || run?.stop();
		document.title = 'Console exercises playground';
		return;
	}
	document.title = `${name} — console exercises playground`;
	$('program-name').textContent = name;
	$('program-about').replaceChildren(...prose(`${capital(program.structure)}: ${program.does}`));
	$('example-list').replaceChildren(...program.examples.map(exampleItem));
	$('examples').hidden = program.examples.length === 0;
	$('input').value = '';
	pastedExample = null;
	// The run starts while its source is fetched: the prompt need not wait.
	const shown = (current = { name, meta: null, lines: new Map() });
	const early = window.earlyRun?.program === name ? window.earlyRun.meta : null;
	$('source').replaceChildren();
	showValues([]);
	start();
	let meta;
	try {
		meta = await (await (early ?? fetch(engineURL(`${name}.json`)))).json();
	} catch (error) {
		if (current === shown) run.fail(`no source for ${name} (${error.message})`);
		return;
	}
	// The source waits until the terminal shows how the run begins, so that
	// laying it out does not hold back the first prompt.
	await run.begun;
	await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
	keepOffline();
	if (current !== shown) return;
	Object.assign(current, { meta, lines: showSource(meta) });
	showValues(meta.locals);
	redraw(true);
}

function capital(text) {
	return text.charAt(0).toUpperCase() + text.slice(1);
}

// README text: `code` spans become <code>.
function prose(text) {
	return text.split(/`([^`]*)`/).map((piece, i) => {
		if (i % 2 === 0) return document.createTextNode(piece);
		const code = document.createElement('code');
		code.textContent = piece;
		return code;
	});
}

function showSource(meta) {
	$('code-title').textContent = meta.path;
	$('source').setAttribute('aria-label', `${meta.path}, the lines that ran lit`);
	const lines = new Map();
	const elements = highlight(meta.source).map((pieces, i) => {
		const line = document.createElement('span');
		line.className = 'line';
		line.dataset.line = String(i + 1);
		const number = document.createElement('span');
		number.className = 'number';
		number.textContent = String(i + 1);
		const count = document.createElement('span');
		count.className = 'count';
		const text = document.createElement('span');
		text.className = 'text';
		for (const [cls, piece] of pieces) {
			if (!cls) text.append(piece);
			else {
				const span = document.createElement('span');
				span.className = `tok-${cls}`;
				span.textContent = piece;
				text.append(span);
			}
		}
		line.append(number, count, text, '\n');
		lines.set(i + 1, line);
		return line;
	});
	$('source').replaceChildren(...elements);
	return lines;
}

function showValues(locals) {
	$('values').tBodies[0].replaceChildren(
		...locals.map(({ name, type }) => {
			const row = document.createElement('tr');
			const cells = [name, type, ''].map((text, i) => {
				const cell = document.createElement(i === 0 ? 'th' : 'td');
				if (i === 0) cell.scope = 'row';
				cell.textContent = text;
				return cell;
			});
			row.append(...cells);
			return row;
		}),
	);
}

const CHAR_NAMES = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r', 39: "\\'", 92: '\\\\' };
function valueText(type, value) {
	if (value === null || value === undefined) return '—';
	if (type === 'bool') return value ? 'true' : 'false';
	if (type === 'char') {
		const code = value & 0xff;
		const shown = CHAR_NAMES[code] ?? (code >= 32 && code < 127 ? String.fromCharCode(code) : `\\x${code.toString(16).padStart(2, '0')}`);
		return `'${shown}' (${code})`;
	}
	return String(value);
}

// ---- drawing, at most once a frame ----------------------------------------

// What the source pane shows now, so that a frame changes only what moved.
let drawn = { lit: new Map(), current: null, waiting: null };
let frame = 0;
// afresh: the source pane is new, nothing is drawn on it yet.
function redraw(afresh = false) {
	if (afresh) drawn = { lit: new Map(), current: null, waiting: null };
	frame ||= requestAnimationFrame(draw);
}

function draw() {
	frame = 0;
	if (!run || !current) return;
	const { trace } = run;
	const last = trace.last;
	const at = run.shown ?? last;
	const counts = trace.countsAt(at);

	for (const line of drawn.lit.keys())
		if (!counts.has(line)) {
			const element = current.lines.get(line);
			element?.removeAttribute('data-runs');
			element?.querySelector('.count').replaceChildren();
		}
	for (const [line, n] of counts) {
		if (drawn.lit.get(line) === n) continue;
		const element = current.lines.get(line);
		if (!element) continue;
		element.dataset.runs = String(n);
		element.querySelector('.count').textContent = n > 1 ? `×${n}` : '';
	}
	drawn.lit = counts;

	const step = at >= 0 ? trace.steps[at] : null;
	mark('current', step?.[0] ?? null);
	mark('waiting', run.waiting);

	const rows = $('values').tBodies[0].rows;
	const before = at > trace.first ? trace.steps[at - 1] : null;
	current.meta?.locals.forEach(({ type }, i) => {
		const cell = rows[i].cells[2];
		cell.textContent = valueText(type, step?.[i + 1]);
		cell.classList.toggle('changed', before !== null && before[i + 1] !== step[i + 1]);
	});

	const canStep = run.state !== 'running' && run.state !== 'loading' && last >= 0;
	$('step-first').disabled = $('step-back').disabled = !canStep || at <= trace.first;
	$('step-forward').disabled = $('step-last').disabled = !canStep || at >= last;
	// Announced only when a person steps, not at each frame of a run.
	$('step-position').setAttribute('aria-live', canStep ? 'polite' : 'off');
	setText($('step-position'), at < 0 ? '' : `Step ${grouped(trace.number(at))} of ${grouped(trace.total)}, line ${step[0]}`);

	const status = $('status');
	status.dataset.state = run.state;
	status.dataset.reads = String(run.reads);
	if (run.status === null) delete status.dataset.exitStatus;
	else status.dataset.exitStatus = String(run.status);
	setText(status, {
		loading: 'Loading…',
		running: run.trace.total ? 'Running' : 'Starting…',
		waiting: `Waiting for input (the read on line ${run.waiting})`,
		exited: `Exit status ${run.status}`,
		stopped: 'Stopped (Ctrl-C)',
		error: `Error: ${run.error}`,
	}[run.state]);
	$('stop').hidden = run.over;
	$('again').hidden = !run.over;
}

// 1234567 as "1,234,567". The browser's own formatting (toLocaleString)
// first loads its locale data, which delayed the first prompt.
function grouped(n) {
	return String(n).replace(/\B(?=(\d{3})+$)/g, ',');
}

// A live region speaks each change of its text: only real changes are made.
function setText(element, text) {
	if (element.textContent !== text) element.textContent = text;
}

// Moves a marker (the current step's line, the waiting read) to another line.
const MARKERS = {
	current: {
		set(element) {
			element.setAttribute('aria-current', 'step');
			reveal(element);
		},
		unset: (element) => element.removeAttribute('aria-current'),
	},
	waiting: {
		set(element) {
			element.dataset.waiting = '';
			const note = document.createElement('span');
			note.className = 'waiting';
			note.textContent = ' ◀ waiting for input';
			element.querySelector('.text').after(note);
		},
		unset(element) {
			delete element.dataset.waiting;
			element.querySelector('.waiting')?.remove();
		},
	},
};
function mark(what, line) {
	if (drawn[what] === line) return;
	const old = current.lines.get(drawn[what]);
	if (old) MARKERS[what].unset(old);
	drawn[what] = line;
	const element = current.lines.get(line);
	if (element) MARKERS[what].set(element);
}

// Scrolls the source pane, not the page, to show a line.
function reveal(element) {
	const pane = $('source');
	const top = element.offsetTop - pane.offsetTop;
	if (top < pane.scrollTop) pane.scrollTop = top;
	else if (top + element.offsetHeight > pane.scrollTop + pane.clientHeight)
		pane.scrollTop = top + element.offsetHeight - pane.clientHeight;
}

// ---- stepping --------------------------------------------------------------

function stepTo(where) {
	if (!run || run.state === 'running' || run.state === 'loading') return;
	const { trace } = run;
	if (trace.last < 0) return;
	const at = run.shown ?? trace.last;
	const to = Math.min(trace.last, Math.max(trace.first, where(at, trace)));
	run.shown = to === trace.last ? null : to;
	cancelAnimationFrame(frame);
	draw();
}
const back = () => stepTo((at) => at - 1);
const forward = () => stepTo((at) => at + 1);
const first = () => stepTo((at, t) => t.first);
const latest = () => stepTo((at, t) => t.last);

$('step-first').addEventListener('click', first);
$('step-back').addEventListener('click', back);
$('step-forward').addEventListener('click', forward);
$('step-last').addEventListener('click', latest);
$('source').addEventListener('keydown', (e) => {
	const action = { ArrowLeft: back, ArrowUp: back, ArrowRight: forward, ArrowDown: forward, Home: first, End: latest }[e.key];
	if (!action || e.altKey || e.ctrlKey || e.metaKey) return;
	e.preventDefault();
	action();
});

// ---- buttons, examples, pasted input --------------------------------------

$('stop').addEventListener('click', () => {
	if (run && !run.over) tty.input('\x03');
	term.focus();
});
$('again').addEventListener('click', () => start());

// The textarea holds text; an example's bytes that are not UTF-8 are kept
// as they are for as long as the text is the example's.
let pastedExample = null;
$('run-input').addEventListener('click', () => {
	const text = $('input').value;
	start(pastedExample?.text === text ? pastedExample.bytes : new TextEncoder().encode(text));
});

function exampleItem(example) {
	const item = document.createElement('li');
	const button = document.createElement('button');
	button.type = 'button';
	button.className = 'example';
	button.textContent = example.name.replaceAll('_', ' ');
	const bytes = Uint8Array.from(example.input, (ch) => ch.codePointAt(0));
	const text = new TextDecoder().decode(bytes);
	button.title = `Input: ${JSON.stringify(text)}`;
	button.addEventListener('click', () => {
		$('input').value = text;
		pastedExample = { text, bytes };
		$('paste').open = true;
		start(bytes);
	});
	item.append(button);
	if (example.why) {
		const why = document.createElement('span');
		why.className = 'why';
		why.textContent = example.why;
		item.append(' ', why);
	}
	return item;
}

// ---- offline ---------------------------------------------------------------

// The service worker keeps the whole site once it is loaded. It is asked for
// once the page has shown what it came for, so that its downloads do not
// hold back the first prompt. Without it (no secure context, storage
// refused) the page works as before, only not offline: a refusal is no
// fault of the page's.
let offlineAsked = false;
function keepOffline() {
	if (offlineAsked || !('serviceWorker' in navigator)) return;
	offlineAsked = true;
	navigator.serviceWorker.register('service-worker.js').catch(() => {});
}

// ---- the list of programs --------------------------------------------------

$('program-list').replaceChildren(
	...programs.map(({ name }) => {
		const item = document.createElement('li');
		const link = document.createElement('a');
		link.href = `#${name}`;
		link.dataset.program = name;
		link.textContent = name;
		item.append(link);
		return item;
	}),
);
// Built when first shown: a page opened on a program does not wait for it.
function showIndex() {
	if ($('program-index').childElementCount) return;
	$('program-index').replaceChildren(
		...programs.flatMap(({ name, structure, does }) => {
			const term = document.createElement('dt');
			const link = document.createElement('a');
			link.href = `#${name}`;
			link.textContent = name;
			term.append(link, ` — ${structure}`);
			const description = document.createElement('dd');
			description.append(...prose(capital(does)));
			return [term, description];
		}),
	);
}

window.addEventListener('hashchange', () => open(location.hash.slice(1)));
open(location.hash.slice(1));
