// Editing one program in the page: the editor in place of the source, the
// compiler fetched the first time (with a bar of its bytes and stages),
// Run (and Ctrl-Enter) to compile, trace and start the edit, the
// compiler's errors and warnings at their lines, Reset, a link that carries
// the edit, a starter to write the program from, and the edit kept in the
// browser.  Loaded only when Edit is chosen; main.js runs what it builds.
//
// new EditSession({program, original, starter, root, compiler, onRun, onLink})
//   program: {name, shownPath}; original: main.cpp's text; starter: the
//   starter's text or null; root: the element to draw in; compiler: a
//   Compiler (compiler.js); onRun(build): start the run of
//   {wasm, mode, meta, untraced}; onLink(packed): the link for a source
//   packed by share.js.
import { createEditor } from './editor.js';
import { keepSource, keptSource, packSource } from './share.js';

const STAGES = {
	parsing: 'Compiling: reading your program',
	tracing: 'Compiling: adding the trace',
	compiling: 'Compiling: making the program',
	asyncify: 'Compiling: preparing it to wait for input',
};

function megabytes(n) {
	return `${(n / 1e6).toFixed(1)} MB`;
}

function element(tag, props = {}, ...children) {
	const e = document.createElement(tag);
	Object.assign(e, props);
	e.append(...children);
	return e;
}

export class EditSession {
	constructor({ program, original, starter = null, root, compiler, onRun, onLink }) {
		this.program = program;
		this.original = original;
		this.starter = starter;
		this.root = root;
		this.compiler = compiler;
		this.onRun = onRun;
		this.onLink = onLink;
		this.editor = null;
		this.running = false;

		this.runButton = element('button', { type: 'button', id: 'edit-run', textContent: 'Run (Ctrl-Enter)' });
		this.resetButton = element('button', { type: 'button', id: 'edit-reset', textContent: 'Reset' });
		this.starterButton = element('button', { type: 'button', id: 'edit-starter', textContent: 'Write it yourself', hidden: starter === null });
		this.linkButton = element('button', { type: 'button', id: 'edit-link', textContent: 'Link to this edit' });
		this.linkText = element('input', { type: 'text', id: 'edit-link-text', readOnly: true, hidden: true });
		this.linkText.setAttribute('aria-label', 'Link to this edit');
		this.progress = element('progress', { id: 'edit-progress', max: 1, value: 0 });
		this.progress.setAttribute('aria-label', 'Fetching the compiler');
		this.progressText = element('span', { id: 'edit-progress-text' });
		this.progressRow = element('p', { className: 'edit-progress' }, this.progress, ' ', this.progressText);
		this.status = element('p', { id: 'edit-status', role: 'status' });
		this.alert = element('p', { id: 'edit-alert', role: 'alert', hidden: true });
		this.problems = element('ul', { id: 'edit-problems', hidden: true });
		this.problems.setAttribute('aria-label', 'What the compiler says');
		this.host = element('div', { id: 'editor' });
		this.keptNote = element('p', { id: 'edit-kept', className: 'hint' });
		root.replaceChildren(
			element('div', { className: 'bar', role: 'group' }, this.runButton, this.resetButton, this.starterButton, this.linkButton),
			this.linkText,
			this.progressRow,
			this.status,
			this.alert,
			this.problems,
			this.host,
			this.keptNote,
			element('p', { className: 'hint', textContent: 'Ctrl-Enter runs the edit. Tab indents; Escape then Tab moves on from the editor.' }),
		);
		root.querySelector('.bar').setAttribute('aria-label', 'Edit');

		this.runButton.addEventListener('click', () => this.run());
		this.resetButton.addEventListener('click', () => this.reset());
		this.starterButton.addEventListener('click', () => this.begin(this.starter));
		this.linkButton.addEventListener('click', () => this.link());
		compiler.addEventListener('progress', (e) => this.showProgress(e.detail));
		compiler.addEventListener('ready', () => {
			this.progressRow.hidden = true;
			if (!this.running) this.say('The compiler is ready.');
		});
		compiler.addEventListener('stage', (e) => this.say(STAGES[e.detail] ?? 'Compiling'));
		compiler.addEventListener('failed', (e) => this.broken(e.detail.message));
		if (compiler.mode) this.progressRow.hidden = true;
	}

	// Shows the editor with `text` (by default the kept edit, else the
	// original) and fetches the compiler if it is not there yet.
	open(text = null) {
		const doc = text ?? keptSource(this.program.name) ?? this.original;
		if (!this.editor) {
			this.editor = createEditor(this.host, {
				doc,
				label: `${this.program.shownPath}, editable`,
				onRun: () => this.run(),
				onChange: (source) => this.keep(source),
			});
		} else if (text !== null) {
			this.editor.setText(text);
		}
		if (text !== null) this.keep(text);
		this.showKept();
		if (this.compiler.broken) this.broken(this.compiler.broken);
		else {
			this.compiler.start();
			this.compiler.warm({ program: this.program.name, shownPath: this.program.shownPath, source: this.original });
		}
		return this;
	}

	text() {
		return this.editor.text();
	}

	focus() {
		this.editor?.focus();
	}

	// The starter or the original, in place of what is there.
	begin(text) {
		this.editor.setText(text);
		this.editor.clear();
		this.showProblems([]);
		this.focus();
	}

	reset() {
		this.begin(this.original);
		keepSource(this.program.name, null, this.original);
		this.showKept();
		this.say('The original program is back.');
	}

	keep(source) {
		this.keptStored = keepSource(this.program.name, source, this.original);
		this.showKept();
	}

	showKept() {
		const edited = this.editor && this.text() !== this.original;
		this.keptNote.textContent = !edited ? '' : this.keptStored === false ? 'This browser does not keep the edit: it lasts as long as the page.' : 'The edit is kept in this browser, for this program.';
	}

	showProgress({ stage, done, total, transfer }) {
		this.progressRow.hidden = false;
		this.progress.max = total;
		this.progress.value = Math.min(done, total);
		const percent = Math.floor((100 * Math.min(done, total)) / total);
		this.progressText.textContent =
			stage === 'starting' ? 'Starting the compiler…' : `Fetching the compiler: ${percent}% of ${megabytes(transfer)}`;
	}

	say(text) {
		this.status.textContent = text;
	}

	broken(message) {
		this.progressRow.hidden = true;
		this.alert.hidden = false;
		this.alert.textContent = `The compiler stopped, so the edit cannot run (${message}). Reload the page to try again; the edit is kept.`;
		this.runButton.disabled = true;
	}

	// The compiler's words, also as a list for a reader to go through: each
	// item moves the cursor to its line.
	showProblems(list) {
		this.problems.hidden = list.length === 0;
		this.problems.replaceChildren(
			...list.map((d) => {
				const item = element('li', { className: `problem ${d.severity}` });
				item.dataset.line = String(d.line);
				item.dataset.severity = d.severity;
				const go = element('button', { type: 'button', className: 'problem-line', textContent: d.line ? `Line ${d.line}` : 'Link' });
				go.addEventListener('click', () => {
					const view = this.editor.view;
					const line = view.state.doc.line(Math.min(Math.max(d.line, 1), view.state.doc.lines));
					view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
					view.focus();
				});
				item.append(go, ` ${d.severity}: ${d.message}`);
				return item;
			}),
		);
	}

	async run() {
		if (!this.editor || this.running || this.compiler.broken) return;
		this.running = true;
		this.runButton.disabled = true;
		const source = this.text();
		this.say(this.compiler.mode ? 'Compiling…' : 'Compiling, once the compiler is here…');
		try {
			const built = await this.compiler.compile({ program: this.program.name, shownPath: this.program.shownPath, source });
			const shown = built.diagnostics.filter((d) => d.file === 'main.cpp' || d.file === null);
			const listed = [...shown];
			if (built.untraced) listed.push({ line: built.untraced.line, column: 0, severity: 'note', source: 'trace', message: `${built.untraced.message}: the program runs without its trace` });
			for (const n of built.notes) listed.push({ line: n.line, column: 0, severity: 'note', source: 'trace', message: n.message });
			this.editor.show(listed);
			this.showProblems(listed);
			if (!built.ok) {
				const errors = shown.filter((d) => d.severity === 'error').length;
				this.say(`Not run: the compiler found ${errors === 1 ? 'an error' : `${errors} errors`}. The run before stays as it was.`);
				return;
			}
			const warnings = shown.filter((d) => d.severity === 'warning').length;
			this.say(
				`Compiled in ${built.ms} ms${warnings ? `, with ${warnings === 1 ? 'a warning' : `${warnings} warnings`}` : ''}` +
					`${built.untraced ? '; it runs without its trace' : ''}. Running.`,
			);
			this.onRun({ wasm: built.wasm, mode: built.mode, meta: built.meta, untraced: built.untraced, source });
		} catch (error) {
			if (!this.compiler.broken) this.say(`Not run: ${error.message}`);
		} finally {
			this.running = false;
			this.runButton.disabled = Boolean(this.compiler.broken);
		}
	}

	async link() {
		const href = this.onLink(await packSource(this.text()));
		this.linkText.hidden = false;
		this.linkText.value = href;
		this.linkText.select();
		try {
			await navigator.clipboard.writeText(href);
			this.say('The link to this edit is copied.');
		} catch {
			this.say('The link to this edit is selected: copy it.');
		}
	}
}
