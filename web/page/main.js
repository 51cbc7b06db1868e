// The playground: a program's run at a terminal beside its source, traced
// line by line. This module ties the parts together: the list of programs,
// the page of one program, its runs, and the panes drawn for the step shown.
// A pane is {mount(program), draw(run, step)}: a new one is a module and an
// entry in PANES.
import programs from 'programs';
import { parseMoment } from './link.js';
import { Run, earlyMeta, takeEarlyRun } from './run.js';
import { Stepper, moment } from './stepper.js';
import { TerminalView } from './terminal.js';
import { explainPane } from './panes/explain.js';
import { screenPane } from './panes/screen.js';
import { sourcePane } from './panes/source.js';
import { statusPane } from './panes/status.js';
import { stepsPane } from './panes/steps.js';
import { valuesPane } from './panes/values.js';

// The moments the benchmark reads (bench/measure.mjs): this module begins,
// the terminal is ready, the first output comes.
performance.mark('page-code');
const $ = (id) => document.getElementById(id);
const engine = new URL('engine/', document.baseURI);

const terminal = new TerminalView($('terminal'));
const stepper = new Stepper();
let run = null;
let current = null; // {name, meta} of the program shown

const PANES = [
	statusPane({ meta: () => current?.meta }),
	sourcePane({ stepper }),
	valuesPane(),
	screenPane({ stepper, rows: () => terminal.term?.rows ?? 24 }),
	explainPane({ stepper }),
	stepsPane({ stepper }),
];

// ---- drawing, at most once a frame ----------------------------------------

let frame = 0;
function redraw() {
	frame ||= requestAnimationFrame(draw);
}

function draw() {
	cancelAnimationFrame(frame);
	frame = 0;
	if (!run || !current) return;
	const step = moment(run, current.meta, stepper);
	for (const pane of PANES) pane.draw(run, step);
}

stepper.addEventListener('change', draw);

// ---- runs ------------------------------------------------------------------

// A new run of the program shown: at the terminal, or on `input` as if
// redirected; `step`, once it is over, is the step to show.
function start(input = null, step = null) {
	if (run && !run.over) run.stop();
	const early = takeEarlyRun(current.name, input);
	// An edited program, once built, is what runs until another is chosen.
	const build = current.build ?? null;
	run = new Run({ program: current.name, input, engine, early: build ? null : early, build });
	terminal.attach(run);
	if (!performance.getEntriesByName('terminal-ready').length) performance.mark('terminal-ready');
	run.addEventListener('output', () => performance.getEntriesByName('first-output').length || performance.mark('first-output'), {
		once: true,
	});
	stepper.attach(run, current.meta);
	run.addEventListener('change', redraw);
	if (step !== null) run.addEventListener('end', () => stepper.go(step), { once: true });
	run.begin();
	// Drawn at once: the live terminal is shown again before it takes the
	// focus.
	draw();
	terminal.focus();
	return run;
}

async function showProgram(fragment) {
	const { program: name, input, step, source } = parseMoment(fragment);
	const program = programs.find((p) => p.name === name);
	// A link that carries an edit opens it in the editor and runs it there.
	if (program && source !== null && current?.name === name && current.meta) return openLink(source, input, step);
	closeEditor();
	$('index').hidden = program !== undefined;
	$('playground').hidden = program === undefined;
	for (const link of document.querySelectorAll('#program-list a'))
		if (link.dataset.program === name) {
			link.setAttribute('aria-current', 'page');
			// A list that scrolls sideways (on a phone) shows the program's own.
			const nav = link.closest('nav');
			if (link.offsetLeft + link.offsetWidth > nav.scrollLeft + nav.clientWidth || link.offsetLeft < nav.scrollLeft)
				nav.scrollLeft = link.offsetLeft - nav.offsetLeft;
		} else link.removeAttribute('aria-current');
	if (!program) {
		current = null;
		showIndex();
		keepOffline();
		takeEarlyRun(null, null);
		if (run && !run.over) run.stop();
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
	const shown = (current = { name, meta: null });
	const early = earlyMeta(name);
	for (const pane of PANES) pane.mount(current);
	const started = start(input, step);
	let meta;
	try {
		meta = await (await (early ?? fetch(new URL(`${name}.json`, engine)))).json();
	} catch (error) {
		if (current === shown) started.fail(`no source for ${name} (${error.message})`);
		return;
	}
	// The source waits until the terminal shows how the run begins, so that
	// laying it out does not hold back the first prompt.
	await started.begun;
	await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
	keepOffline();
	if (current !== shown) return;
	current.meta = meta;
	current.original = meta;
	stepper.meta = meta;
	for (const pane of PANES) pane.mount(current);
	draw();
	showKeptNote();
	if (source !== null) openLink(source, input, step);
}

// ---- editing ---------------------------------------------------------------

// The editor, its compiler and the edit's links come from toolchain/, only
// once Edit is chosen: the page without them is as small as before.
const toolchain = new URL('toolchain/', document.baseURI);
let editorModule = null;
let compiler = null;
let checker = null;
let editor = null; // the edit of the program shown, once opened

function loadEditor() {
	editorModule ??= import(new URL('editor.js', toolchain).href);
	return editorModule;
}

// Shows the editor in place of the traced source; `text`: what to edit (by
// default the edit kept for the program, else its source).
async function openEditor(text = null) {
	const shown = current;
	if (!shown?.original) return null;
	$('edit-open').disabled = true;
	let module;
	try {
		module = await loadEditor();
	} catch (error) {
		$('edit-open').disabled = false;
		$('edit-kept-note').hidden = false;
		$('edit-kept-note').textContent = `The editor could not be loaded (${error.message}).`;
		return null;
	}
	if (current !== shown) return null;
	compiler ??= new module.Compiler(toolchain);
	checker ??= new module.Checker({ toolchain, engine });
	if (!editor || editor.program.name !== shown.name) {
		const program = programs.find((p) => p.name === shown.name);
		let starter = null;
		if (program.starter) starter = await (await fetch(new URL(`starters/${shown.name}.cpp`, document.baseURI))).text().catch(() => null);
		editor = new module.ProgramEditor({
			program: { name: shown.name, shownPath: shown.original.path },
			original: shown.original.source,
			starter,
			root: $('edit-pane'),
			compiler,
			checker,
			onRun: (build) => runEdited(shown, build, module),
			onLink: (packed) =>
				new URL(`#${module.formatMoment({ program: shown.name, input: null, step: null, source: packed })}`, location.href).href,
		});
	}
	$('source').hidden = true;
	$('edit-pane').hidden = false;
	$('edit-close').hidden = !run;
	$('edit-kept-note').hidden = true;
	editor.open(text);
	editor.focus();
	return editor;
}

// The edit built: its run at the terminal, traced as the original is, with
// the edited source in place of the original's; with build.input, on that
// input as if redirected.
async function runEdited(shown, build, module) {
	if (current !== shown) return;
	build.packed = await module.packSource(build.source);
	current.build = build;
	current.meta = build.meta;
	stepper.meta = build.meta;
	$('code-title').textContent = `${build.meta.path} (edited)`;
	closeEditor();
	for (const pane of PANES) pane.mount(current);
	start(build.input ?? pendingInput);
	pendingInput = null;
	$('code-title').textContent = `${build.meta.path} (edited)`;
}

function closeEditor() {
	$('edit-pane').hidden = true;
	$('source').hidden = false;
	$('edit-close').hidden = true;
	$('edit-open').disabled = false;
	$('edit-open').textContent = current?.build ? 'Edit again' : 'Edit';
}

function showKeptNote() {
	const kept = (() => {
		try {
			return localStorage.getItem(`playground.edit.${current.name}`) !== null;
		} catch {
			return false;
		}
	})();
	$('edit-kept-note').hidden = !kept;
	$('edit-kept-note').textContent = kept ? 'Your edit of this program is kept in this browser: Edit opens it.' : '';
}

// A link's edit (#program?source=...), with its input if it has one.
let pendingInput = null;
async function openLink(packed, input) {
	let text;
	try {
		text = await (await loadEditor()).unpackSource(packed);
	} catch {
		$('edit-kept-note').hidden = false;
		$('edit-kept-note').textContent = 'The link does not hold a program the page can read.';
		return;
	}
	const opened = await openEditor(text);
	pendingInput = input;
	opened?.run();
}

$('edit-open').addEventListener('click', () => openEditor());
$('edit-close').addEventListener('click', () => closeEditor());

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

// ---- buttons, examples, pasted input --------------------------------------

$('stop').addEventListener('click', () => terminal.press('stop'));
$('end-input').addEventListener('click', () => terminal.press('end'));
$('again').addEventListener('click', () => start());
$('screen-reader').checked = terminal.screenReader;
$('screen-reader').addEventListener('change', (e) => terminal.setScreenReader(e.target.checked));
terminal.addEventListener('row', (e) => {
	const cells = e.detail;
	const output = cells.find((c) => c.position !== null);
	const number = output ? run.trace.number(run.trace.writerOf(output.position)) : cells.find((c) => c.step !== undefined)?.step;
	if (number) stepper.go(number);
});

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
// The programs in their groups, in the order of the course.
function showIndex() {
	const index = $('program-index');
	if (index.childElementCount) return;
	// A heading wherever the group changes, so that the course's order stays.
	const runs = [];
	for (const program of programs) {
		if (runs.at(-1)?.group !== program.group) runs.push({ group: program.group, programs: [] });
		runs.at(-1).programs.push(program);
	}
	index.replaceChildren(
		...runs.flatMap(({ group, programs }) => {
			const heading = document.createElement('h3');
			heading.textContent = group;
			const list = document.createElement('dl');
			list.append(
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
			return [heading, list];
		}),
	);
}

window.addEventListener('hashchange', () => showProgram(location.hash.slice(1)));
showProgram(location.hash.slice(1));
