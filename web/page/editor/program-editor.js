// Editing one program in the page: the editor in place of the source, the
// compiler fetched the first time (with a bar of its bytes and stages),
// Run (and Ctrl-Enter) to compile, trace and start the edit, Check to run
// the program's whole table against it in the checker's words, the
// compiler's errors and warnings at their lines, Reset, a link that
// carries the edit, a starter to write the program from, and the edit kept
// in the browser.  Loaded only when Edit is chosen; main.js runs what it
// builds.
//
// new ProgramEditor({program, original, starter, own, root, compiler, checker, onRun, onLink})
//   program: {name, shownPath, table}: `table` false for a program with no
//   table to check against; original: main.cpp's text; starter: the
//   starter's text or null; own: for the learner's own program, {name(),
//   rename(name)}, else null; root: the element to draw in; compiler: a
//   Compiler (compiler.js); checker: a Checker (check/page.mjs);
//   onRun(build, {input, step}): start the run of {wasm, mode, meta,
//   untraced, notes, source} on `input`, null for the terminal or the bytes
//   of a case to run as if redirected, and show `step` once it is over
//   (`notes`: the compiler's warnings and the tracer's notes, each
//   {line, severity, message}); onLink(packed): the link for a source
//   packed by share.js.
import { createEditor } from './editor.js';
import { keepSource, keptSource, packSource } from './share.js';

const STAGES = {
	library: "Compiling: fetching the standard library's headers",
	parsing: 'Compiling: reading your program',
	tracing: 'Compiling: adding the trace',
	compiling: 'Compiling: making the program',
	asyncify: 'Compiling: preparing it to wait for input',
};
// The stages a compile goes through, as the progress row lists them.
const STEPS = [
	['library', 'fetch the library'],
	['parsing', 'parse'],
	['tracing', 'trace'],
	['compiling', 'compile and link'],
	['asyncify', 'optimise for waiting'],
];
// A compile shows its stages and Cancel once it has taken this long.
const SHOW_PROGRESS_MS = 1000;

// How the build came: compiled now, or the one of the same text before.
function compiledWords({ built, reused }) {
	return reused ? 'Built before' : `Compiled in ${built.ms} ms`;
}

function megabytes(n) {
	return `${(n / 1e6).toFixed(1)} MB`;
}

function element(tag, props = {}, ...children) {
	const e = document.createElement(tag);
	Object.assign(e, props);
	e.append(...children);
	return e;
}

export class ProgramEditor {
	constructor({ program, original, starter = null, own = null, root, compiler, checker, onRun, onLink }) {
		this.program = program;
		this.own = own;
		this.original = original;
		this.starter = starter;
		this.root = root;
		this.compiler = compiler;
		this.checker = checker;
		this.onRun = onRun;
		this.onLink = onLink;
		this.editor = null;
		this.running = false;
		// Whether the text began as the starter: Check then says when the
		// learner has it.
		this.fromStarter = false;

		this.runButton = element('button', { type: 'button', id: 'edit-run', textContent: 'Run (Ctrl-Enter)' });
		this.checkButton = element('button', {
			type: 'button',
			id: 'edit-check',
			textContent: 'Check',
			title: `Run every case of ${program.name}'s table against this edit, as exercise-check does`,
			hidden: program.table === false,
		});
		this.resetButton = element('button', { type: 'button', id: 'edit-reset', textContent: 'Reset' });
		this.starterButton = element('button', {
			type: 'button',
			id: 'edit-starter',
			textContent: 'Write it yourself',
			hidden: starter === null,
		});
		this.linkButton = element('button', {
			type: 'button',
			id: 'edit-link',
			textContent: own ? 'Link to this program' : 'Link to this edit',
		});
		this.nameField = element('input', { type: 'text', id: 'edit-name', value: own?.name() ?? '', spellcheck: false });
		this.nameRow = element(
			'p',
			{ className: 'edit-name', hidden: own === null },
			element('label', { htmlFor: 'edit-name', textContent: 'Name ' }),
			this.nameField,
		);
		this.nameField.addEventListener('input', () => this.own?.rename(this.nameField.value));
		this.cancelButton = element('button', { type: 'button', id: 'edit-cancel', textContent: 'Cancel' });
		this.stageList = element(
			'ol',
			{ id: 'edit-stages' },
			...STEPS.map(([stage, words]) => {
				const item = element('li', { textContent: words });
				item.dataset.stage = stage;
				return item;
			}),
		);
		this.stageList.setAttribute('aria-label', "The compile's stages");
		this.elapsed = element('span', { id: 'edit-elapsed' });
		this.compileRow = element(
			'div',
			{ id: 'edit-compile', className: 'edit-compile', hidden: true },
			this.stageList,
			this.elapsed,
			' ',
			this.cancelButton,
		);
		this.cancelButton.addEventListener('click', () => this.compiler.cancel());
		this.linkText = element('input', { type: 'text', id: 'edit-link-text', readOnly: true, hidden: true });
		this.linkText.setAttribute('aria-label', own ? 'Link to this program' : 'Link to this edit');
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
		this.checkSummary = element('p', { id: 'check-summary' });
		this.checkVerdict = element('p', { id: 'check-verdict' });
		this.checkCases = element('ol', { id: 'check-cases' });
		this.checkPasses = element('details', { id: 'check-passes' });
		this.checkResult = element(
			'section',
			{ id: 'check-result', hidden: true },
			(this.checkTitle = element('h4', { id: 'check-title', tabIndex: -1, textContent: `Check against ${program.name}'s table` })),
			this.checkSummary,
			this.checkVerdict,
			this.checkCases,
			this.checkPasses,
		);
		this.checkResult.setAttribute('aria-labelledby', 'check-title');
		root.replaceChildren(
			element(
				'div',
				{ className: 'bar', role: 'group' },
				this.runButton,
				this.checkButton,
				this.resetButton,
				this.starterButton,
				this.linkButton,
			),
			this.nameRow,
			this.linkText,
			this.progressRow,
			this.status,
			this.compileRow,
			this.alert,
			this.problems,
			this.checkResult,
			this.host,
			this.keptNote,
			element('p', {
				className: 'hint',
				textContent:
					program.table === false
						? 'Ctrl-Enter runs the program. Tab indents; Escape then Tab moves on from the editor.'
						: "Ctrl-Enter runs the edit; Check runs every case of the program's table against it. Tab indents; Escape then Tab moves on from the editor.",
			}),
		);
		root.querySelector('.bar').setAttribute('aria-label', 'Edit');

		this.runButton.addEventListener('click', () => this.run());
		this.checkButton.addEventListener('click', () => this.check());
		this.resetButton.addEventListener('click', () => this.reset());
		this.starterButton.addEventListener('click', () => {
			this.begin(this.starter);
			this.fromStarter = true;
		});
		this.linkButton.addEventListener('click', () => this.link());
		compiler.addEventListener('progress', (e) => this.showProgress(e.detail));
		compiler.addEventListener('ready', () => {
			this.progressRow.hidden = true;
			if (!this.running) this.say('The compiler is ready.');
		});
		compiler.addEventListener('stage', (e) => {
			this.say(STAGES[e.detail] ?? 'Compiling');
			this.showStage(e.detail);
		});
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
		// Check's table and verdicts come with the compiler, to be kept
		// for offline use; a failure is said when Check is chosen.
		if (this.program.table !== false) this.checker.prepare(this.program.name).catch(() => {});
		if (this.own) this.nameField.value = this.own.name();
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
		this.checkResult.hidden = true;
		this.fromStarter = false;
		this.focus();
	}

	reset() {
		this.begin(this.original);
		keepSource(this.program.name, null, this.original);
		this.showKept();
		this.say(this.own ? 'The blank program is back.' : 'The original program is back.');
	}

	keep(source) {
		this.keptStored = keepSource(this.program.name, source, this.original);
		this.showKept();
		// A Check's verdict is of the text it checked.
		if (source !== this.checked) this.checkResult.hidden = true;
	}

	showKept() {
		const edited = this.editor && this.text() !== this.original;
		this.keptNote.textContent = !edited
			? ''
			: this.keptStored === false
				? 'This browser does not keep the edit: it lasts as long as the page.'
				: this.own
					? 'Your program is kept in this browser.'
					: 'The edit is kept in this browser, for this program.';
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

	// The compile's stage in the progress row: those before it done.
	showStage(stage) {
		const at = STEPS.findIndex(([s]) => s === stage);
		if (at < 0) return;
		if (stage === 'library') this.stageList.children[at].hidden = false;
		for (const [i, item] of [...this.stageList.children].entries()) {
			if (i === at) item.setAttribute('aria-current', 'step');
			else item.removeAttribute('aria-current');
			item.dataset.done = String(i < at);
		}
	}

	// While a compile runs: after a moment, its stages, the time it has
	// taken and Cancel.
	watchCompile() {
		const began = performance.now();
		for (const item of this.stageList.children) {
			item.removeAttribute('aria-current');
			item.dataset.done = 'false';
		}
		// The library's prelude is fetched by the first compile that needs it.
		this.stageList.querySelector('[data-stage="library"]').hidden = true;
		const tick = () => {
			// Optimising for waits is a stage only where the engine has no
			// JSPI, which is known once the compiler is loaded.
			this.stageList.querySelector('[data-stage="asyncify"]').hidden = this.compiler.mode !== 'asyncify';
			const ms = performance.now() - began;
			if (ms >= SHOW_PROGRESS_MS) {
				this.compileRow.hidden = false;
				this.elapsed.textContent = `${Math.floor(ms / 1000)} s`;
			}
		};
		const timer = setInterval(tick, 250);
		return () => {
			clearInterval(timer);
			this.compileRow.hidden = true;
		};
	}

	broken(message) {
		this.progressRow.hidden = true;
		this.alert.hidden = false;
		this.alert.textContent = `The compiler stopped, so the edit cannot run (${message}). Reload the page to try again; the edit is kept.`;
		this.runButton.disabled = true;
		this.checkButton.disabled = true;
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

	// Compiles the text and shows what the compiler says of it; resolves to
	// the build and the text, or to null when it does not compile (`not`:
	// how to say what was not done).
	async build(not) {
		const source = this.text();
		// The text built last, unchanged since, is not built again: Check
		// after Run takes the build that ran.
		if (this.last?.source === source) return { ...this.last, reused: true };
		const stop = this.watchCompile();
		let built;
		try {
			built = await this.compiler.compile({ program: this.program.name, shownPath: this.program.shownPath, source });
		} finally {
			stop();
		}
		const shown = built.diagnostics.filter((d) => d.file === 'main.cpp' || d.file === null);
		const listed = [...shown];
		if (built.untraced)
			listed.push({
				line: built.untraced.line,
				column: 0,
				severity: 'note',
				source: 'trace',
				message: `${built.untraced.message}: the program runs without its trace`,
			});
		for (const n of built.notes) listed.push({ line: n.line, column: 0, severity: 'note', source: 'trace', message: n.message });
		this.editor.show(listed);
		this.showProblems(listed);
		if (!built.ok) {
			const errors = shown.filter((d) => d.severity === 'error').length;
			this.say(`${not}: the compiler found ${errors === 1 ? 'an error' : `${errors} errors`}. The run before stays as it was.`);
			return null;
		}
		const warnings = shown.filter((d) => d.severity === 'warning').length;
		this.last = {
			built,
			source,
			notes: listed.map(({ line, severity, message }) => ({ line, severity, message })),
			warnings: warnings ? `, with ${warnings === 1 ? 'a warning' : `${warnings} warnings`}` : '',
		};
		return this.last;
	}

	// Run or Check, one at a time; resolves to what `work` resolves to, or
	// to false when it could not run.
	async busy(not, work) {
		if (!this.editor || this.running || this.compiler.broken) return false;
		this.running = true;
		this.runButton.disabled = true;
		this.checkButton.disabled = true;
		this.say(this.compiler.mode ? 'Compiling…' : 'Compiling, once the compiler is here…');
		try {
			return await work();
		} catch (error) {
			if (error.cancelled) this.say(`${not}: the compile was cancelled. The run before stays as it was.`);
			else if (!this.compiler.broken) this.say(`${not}: ${error.message}`);
			return false;
		} finally {
			this.running = false;
			this.runButton.disabled = Boolean(this.compiler.broken);
			this.checkButton.disabled = Boolean(this.compiler.broken);
		}
	}

	// Resolves to whether the edit compiled and its run began.
	run({ input = null, step = null } = {}) {
		return this.busy('Not run', async () => {
			const made = await this.build('Not run');
			if (!made) return false;
			const { built, source, warnings, notes } = made;
			this.say(`${compiledWords(made)}${warnings}${built.untraced ? '; it runs without its trace' : ''}. Running.`);
			this.onRun({ wasm: built.wasm, mode: built.mode, meta: built.meta, untraced: built.untraced, notes, source }, { input, step });
			return true;
		});
	}

	// The table against the edit: each case run as exercise-check runs it
	// through pipes, and the checker's own words for each failure.
	check() {
		return this.busy('Not checked', async () => {
			this.checkResult.hidden = true;
			performance.mark('check-start');
			const made = await this.build('Not checked');
			if (!made) return false;
			performance.mark('check-built');
			const { built, source, warnings } = made;
			const result = await this.checker.check({
				program: this.program.name,
				build: built,
				progress: (done, total) => this.say(`${compiledWords(made)}${warnings}. Checking: ${done} of ${total} cases run.`),
			});
			this.checked = source;
			this.showCheck(result);
			this.say(`Checked: ${result.closing}.`);
			// The Check button was disabled while it ran, which took the
			// focus from it: a keyboard goes on from the result.
			this.checkTitle.focus();
			return true;
		});
	}

	showCheck({ cases, closing, failed }) {
		this.checkSummary.textContent = closing;
		this.checkVerdict.textContent =
			failed > 0
				? `Each failed case below shows its input and the first difference, in exercise-check's words.`
				: this.fromStarter
					? 'You have it: your program passes every case of the table.'
					: 'Every case passes: the program writes what the table expects, byte for byte.';
		this.checkVerdict.dataset.verdict = failed > 0 ? 'fail' : 'pass';
		const passes = cases.filter((c) => c.verdict === 'passed');
		this.checkCases.replaceChildren(...cases.filter((c) => c.verdict !== 'passed').map((c) => this.failedCase(c)));
		this.checkCases.hidden = failed === 0;
		this.checkPasses.hidden = passes.length === 0;
		this.checkPasses.replaceChildren(
			element('summary', { textContent: `${passes.length} ${passes.length === 1 ? 'case' : 'cases'} passed` }),
			element('pre', {
				textContent: passes
					.map((c) => c.text)
					.join('')
					.trimEnd(),
			}),
		);
		this.checkResult.hidden = false;
	}

	failedCase({ text, name, input }) {
		const again = element('button', { type: 'button', className: 'check-run', textContent: 'Run this input' });
		again.addEventListener('click', () => this.run({ input }));
		// Its lines are as long as the checker makes them: the box scrolls,
		// by keys too.
		const shown = element('pre', { textContent: text.trimEnd(), tabIndex: 0 });
		shown.setAttribute('aria-label', `Case ${name}, as exercise-check reports it`);
		const item = element('li', {}, shown, again);
		item.dataset.verdict = 'fail';
		item.dataset.case = name;
		return item;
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
