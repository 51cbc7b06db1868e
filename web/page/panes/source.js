// The source pane: main.cpp with each line that has run lit and its count,
// the line of the step shown marked, the waiting read, and on each test's
// line the value of its latest test with its parts.
import { partShort } from '../describe.js';
import { charLiteral, grouped, shortCount, valueText } from '../format.js';
import { highlight } from '../highlight.js';

const $ = (id) => document.getElementById(id);
const TESTS = new Set(['if', 'else if', 'for', 'while', 'do while', 'switch']);

export function sourcePane({ stepper }) {
	const pane = $('source');
	let lines = new Map(); // line number -> element
	let meta = null;
	let drawn = null;

	pane.addEventListener('keydown', (e) => {
		const action = {
			ArrowLeft: () => stepper.back(),
			ArrowUp: () => stepper.back(),
			ArrowRight: () => stepper.forward(),
			ArrowDown: () => stepper.forward(),
			Home: () => stepper.first(),
			End: () => stepper.latest(),
			PageUp: () => stepper.sameLine(-1),
			PageDown: () => stepper.sameLine(1),
			// As a debugger's keys: into, over, and (with Shift) out.
			F11: () => (e.shiftKey ? stepper.out() : stepper.into()),
			F10: () => stepper.over(),
		}[e.key];
		if (!action || e.altKey || e.ctrlKey || e.metaKey) return;
		e.preventDefault();
		action();
	});
	// A click on a line's number or count runs on to that line.
	pane.addEventListener('click', (e) => {
		const gutter = e.target.closest('.number, .count');
		const line = gutter?.closest('[data-line]');
		if (line) stepper.toLine(Number(line.dataset.line));
	});

	return {
		mount(program) {
			meta = program.meta;
			drawn = { runs: new Map(), current: null, waiting: null, notes: new Map() };
			$('code-title').textContent = meta ? meta.path : '';
			if (!meta) {
				pane.replaceChildren();
				lines = new Map();
				return;
			}
			pane.setAttribute('aria-label', `${meta.path}, the lines that ran lit`);
			lines = new Map();
			const elements = highlight(meta.source).map((pieces, i) => {
				const element = lineElement(i + 1, pieces, meta.statements.includes(i + 1));
				lines.set(i + 1, element);
				return element;
			});
			pane.replaceChildren(...elements);
		},

		draw(run, step) {
			if (!meta || !drawn) return;
			for (const line of drawn.runs.keys())
				if (!step.lines.has(line)) {
					const element = lines.get(line);
					delete element.dataset.runs;
					element.querySelector('.count').replaceChildren();
					element.querySelector('.count').removeAttribute('title');
				}
			for (const [line, n] of step.lines) {
				if (drawn.runs.get(line) === n) continue;
				const element = lines.get(line);
				if (!element) continue;
				element.dataset.runs = String(n);
				const count = element.querySelector('.count');
				const badge = document.createElement('span');
				badge.className = 'badge';
				badge.textContent = `×${shortCount(n)}`;
				count.replaceChildren(badge);
				count.title = `ran ${grouped(n)} time${n === 1 ? '' : 's'}`;
			}
			drawn.runs = step.lines;
			// The notes first: they move the lines below them.
			drawNotes(step);
			mark('waiting', run.waitingSite === null ? null : (meta.sites[run.waitingSite]?.line ?? null));
			mark('current', step.index >= 0 ? step.line : null);
		},
	};

	function mark(what, line) {
		if (drawn[what] === line) return;
		const old = lines.get(drawn[what]);
		if (old) MARKERS[what].unset(old);
		drawn[what] = line;
		const element = lines.get(line);
		if (element) MARKERS[what].set(element, pane);
	}

	// Each test line's latest test at the step shown.
	function drawNotes(step) {
		const notes = new Map();
		for (const [site, { test, number }] of step.tests) {
			const described = meta.sites[site];
			if (!TESTS.has(described.kind)) continue;
			const held = notes.get(described.line);
			if (!held || held.number < number) notes.set(described.line, { site: described, test, number });
		}
		for (const line of drawn.notes.keys())
			if (!notes.has(line)) {
				const element = lines.get(line);
				delete element.dataset.condition;
				element.querySelector('.test')?.remove();
			}
		for (const [line, note] of notes) {
			const key = `${note.number}`;
			if (drawn.notes.get(line) === key) continue;
			const element = lines.get(line);
			if (note.site.kind === 'switch') delete element.dataset.condition;
			else element.dataset.condition = String(note.test.value);
			element.querySelector('.test')?.remove();
			element.querySelector('.text').after(testNote(note.site, note.test, meta.types));
			drawn.notes.set(line, key);
		}
		for (const line of [...drawn.notes.keys()]) if (!notes.has(line)) drawn.notes.delete(line);
	}
}

// The value of a test and of each of its parts, on the test's own line:
// "pass 3 · true: 2 < 3 true".
function testNote(site, test, types) {
	const note = document.createElement('span');
	note.className = 'test';
	const { condition } = site;
	if (test.pass && site.kind !== 'if' && site.kind !== 'else if') {
		const pass = document.createElement('span');
		pass.className = 'pass';
		pass.textContent = `${site.kind === 'do while' ? 'after pass' : 'test'} ${grouped(test.pass)}`;
		note.append(pass, ' ');
	}
	const verdict = document.createElement('span');
	verdict.className = 'verdict';
	if (site.kind === 'switch') {
		// A switch has no truth of its own: the value it chose by.
		const value = test.parts[0]?.operands[0];
		verdict.textContent = value === undefined ? 'chose' : `${condition.text} is ${switchValue(condition, value)}`;
		note.append(verdict);
		return note;
	}
	verdict.dataset.value = String(test.value);
	verdict.textContent = String(test.value);
	note.append(verdict);
	if (condition.parts.length > 1 || condition.parts[0]?.operands) {
		note.append(': ');
		for (const piece of condition.pieces) {
			if (typeof piece === 'string') {
				note.append(piece.trim() ? ` ${piece.trim()} ` : '');
				continue;
			}
			const part = document.createElement('span');
			part.className = 'part';
			const recorded = test.parts[piece];
			part.dataset.value = recorded ? String(recorded.value) : 'skipped';
			part.textContent = partShort(condition.parts[piece], recorded, types);
			note.append(part);
		}
	}
	return note;
}

function switchValue(condition, value) {
	return condition.kind === 'char' ? charLiteral(value) : valueText(condition.kind ?? 'int32', value);
}

// A line: its number, its count, its text (indent and code apart, so that a
// wrapped line goes on under its own code) and room for its notes. A long
// line may wrap after an opening parenthesis or a comma as well as at a
// blank, never inside a name.
function lineElement(number, pieces, statement) {
	const line = document.createElement('span');
	line.className = 'line';
	line.dataset.line = String(number);
	if (statement) line.dataset.statement = '';
	const numberElement = document.createElement('span');
	numberElement.className = 'number';
	numberElement.textContent = String(number);
	const count = document.createElement('span');
	count.className = 'count';
	const text = document.createElement('span');
	text.className = 'text';
	const indent = document.createElement('span');
	indent.className = 'indent';
	const code = document.createElement('span');
	code.className = 'code';
	let leading = true;
	for (const [cls, piece] of pieces) {
		let rest = piece;
		if (leading && !cls) {
			const blanks = /^[ \t]*/.exec(rest)[0];
			indent.append(blanks);
			rest = rest.slice(blanks.length);
		}
		if (!rest) continue;
		leading = false;
		if (cls) {
			const span = document.createElement('span');
			span.className = `tok-${cls}`;
			span.textContent = rest;
			code.append(span);
		} else {
			rest.split(/(?<=[(,])/).forEach((bit, i) => {
				if (i > 0) code.append(document.createElement('wbr'));
				code.append(bit);
			});
		}
	}
	text.append(indent, code);
	line.append(numberElement, count, text, '\n');
	return line;
}

// Moves a marker (the step shown, the waiting read) to another line.
const MARKERS = {
	current: {
		set(element, pane) {
			element.setAttribute('aria-current', 'step');
			reveal(element, pane);
		},
		unset: (element) => element.removeAttribute('aria-current'),
	},
	waiting: {
		set(element) {
			element.dataset.waiting = '';
			const note = document.createElement('span');
			note.className = 'waiting';
			note.textContent = '◀ waiting for input';
			element.querySelector('.text').after(note);
		},
		unset(element) {
			delete element.dataset.waiting;
			element.querySelector('.waiting')?.remove();
		},
	},
};

// Scrolls the source pane, not the page, to show a line.
function reveal(element, pane) {
	const top = element.offsetTop - pane.offsetTop;
	if (top < pane.scrollTop) pane.scrollTop = top;
	else if (top + element.offsetHeight > pane.scrollTop + pane.clientHeight) pane.scrollTop = top + element.offsetHeight - pane.clientHeight;
}
