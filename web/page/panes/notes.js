// What the compiler and the tracer said of an edit, kept in view for as
// long as its run is shown: the warnings and the tracer's notes (a form it
// cannot follow, a value it does not hold) in a list beside the run, and
// each at its line in the source.  A test whose values the trace does not
// hold says so at its line, so that its bare true or false is not taken
// for all there is.
const $ = (id) => document.getElementById(id);
const COMPARISONS = new Set(['==', '!=', '<', '<=', '>', '>=']);
// A comparison the trace sees only as a call (an operator of a class, as
// std::string's ==), by its text.
const COMPARED = / (==|!=|<=|>=|<|>) /;

// The tests whose compared values are not shown, from the metadata.
function unshownTests(meta) {
	const notes = [];
	for (const site of meta?.sites ?? []) {
		if (!site.condition?.parts || site.kind === 'switch') continue;
		for (const part of site.condition.parts)
			if (COMPARISONS.has(part.operator) ? !part.operands || part.operands.some((o) => !o) : COMPARED.test(part.text))
				notes.push({
					line: site.line,
					severity: 'note',
					message: `the values compared in ${part.text} are not shown: the trace does not hold their type, only whether the test held`,
				});
	}
	return notes;
}

const LABELS = { error: 'error', warning: 'warning', note: 'note' };

export function notesPane() {
	const list = $('run-notes');
	return {
		mount(program) {
			const notes = [...(program.build?.notes ?? []), ...unshownTests(program.meta)];
			// One of each: a note the tracer gives for each step of a loop
			// is one note.
			const seen = new Set();
			const shown = notes.filter(({ line, message }) => {
				const key = `${line}\n${message}`;
				return !seen.has(key) && seen.add(key);
			});
			list.hidden = shown.length === 0;
			list.replaceChildren(
				...shown.map(({ line, severity, message }) => {
					const item = document.createElement('li');
					item.dataset.line = String(line);
					item.dataset.severity = severity;
					item.textContent = `${line ? `Line ${line}, ` : ''}${LABELS[severity] ?? 'note'}: ${message}`;
					return item;
				}),
			);
			for (const { line, severity, message } of shown) {
				const element = document.querySelector(`#source [data-line="${line}"]`);
				if (!element) continue;
				element.dataset.note = severity;
				const note = document.createElement('span');
				note.className = 'trace-note';
				note.dataset.severity = severity;
				note.textContent = `${LABELS[severity] ?? 'note'}: ${message}`;
				element.querySelector('.text').after(note);
			}
		},
		draw() {},
	};
}
