// The playground: a program's run at a terminal beside its source, traced
// line by line. This module ties the parts together: the list of programs,
// the page of one program, its runs, and the panes drawn for the step shown.
// A pane is {mount(program), draw(run, step)}: a new one is a module and an
// entry in PANES.
import programs from 'programs';
import { Editing } from './editor/editing.js';
import { keepName, keptName } from './editor/share.js';
import { parseMoment } from './link.js';
import { Run, earlyMeta, takeEarlyRun } from './run.js';
import { Stepper, moment } from './stepper.js';
import { TerminalView } from './terminal.js';
import { explainPane } from './panes/explain.js';
import { notesPane } from './panes/notes.js';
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

// A program of the learner's own, at #own: not one of ours, so it has no
// examples, no table and no prebuilt run; the editor holds it, kept and
// linked as an edit of ours is.
const OWN = 'own';
const OWN_DEFAULT_NAME = 'my program';
const OWN_ORIGINAL = {
	program: OWN,
	path: 'main.cpp',
	source: '#include <iostream>\n\nint main() {\n\t\n}\n',
	locals: [],
	sites: [],
	statements: [],
	reads: [],
};

const PANES = [
	statusPane({ meta: () => current?.meta }),
	sourcePane({ stepper }),
	// After the source: it marks the source's lines.
	notesPane(),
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
	// The learner's own program has no run but the one its editor builds.
	if (current.own && !current.build) {
		say('Your program has not been built yet: Run (Ctrl-Enter) in the editor compiles it and runs it here.');
		return null;
	}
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
	const moment = parseMoment(fragment);
	if (moment.program === OWN) return showOwn(moment);
	const { program: name, input, step, source } = moment;
	const program = programs.find((p) => p.name === name);
	// A link that carries an edit opens it in the editor and runs it there.
	if (program && source !== null && current?.name === name && current.original) return editing.openLink(source, { input, step });
	editing.leave();
	$('index').hidden = program !== undefined;
	$('playground').hidden = program === undefined;
	markListed(name);
	if (run && !run.over) run.stop();
	run = null;
	if (!program) {
		current = null;
		showIndex();
		keepOffline();
		takeEarlyRun(null, null);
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
	const shown = (current = { name, meta: null });
	const early = earlyMeta(name);
	for (const pane of PANES) pane.mount(current);
	// The run starts while its source is fetched: the prompt need not wait.
	// A link's edit runs once it is built, and the original not at all.
	const started = source === null ? start(input, step) : null;
	if (started === null) say('Compiling the edit the link holds…');
	let meta;
	try {
		meta = await (await (early ?? fetch(new URL(`${name}.json`, engine)))).json();
	} catch (error) {
		if (current === shown) (started ?? { fail: say }).fail(`no source for ${name} (${error.message})`);
		return;
	}
	// The source waits until the terminal shows how the run begins, so that
	// laying it out does not hold back the first prompt.
	if (started) await started.begun;
	await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
	keepOffline();
	if (current !== shown) return;
	current.meta = meta;
	current.original = meta;
	stepper.meta = meta;
	for (const pane of PANES) pane.mount(current);
	draw();
	editing.show(name, meta);
	if (source !== null) editing.openLink(source, { input, step });
}

function markListed(name) {
	for (const link of document.querySelectorAll('#program-list a'))
		if (link.dataset.program === name) {
			link.setAttribute('aria-current', 'page');
			// A list that scrolls sideways (on a phone) shows the program's own.
			const nav = link.closest('nav');
			if (link.offsetLeft + link.offsetWidth > nav.scrollLeft + nav.clientWidth || link.offsetLeft < nav.scrollLeft)
				nav.scrollLeft = link.offsetLeft - nav.offsetLeft;
		} else link.removeAttribute('aria-current');
}

// The learner's own program: the editor opens on it at once (the kept
// text, a link's, or a blank main), and nothing runs until it is built.
function showOwn({ input, step, source, name = null }) {
	// A link's program while the own program is shown replaces it in place.
	if (current?.own && source !== null) {
		if (name !== null) nameOwn(name);
		return editing.openLink(source, { input, step });
	}
	editing.leave();
	$('index').hidden = true;
	$('playground').hidden = false;
	markListed(OWN);
	if (run && !run.over) run.stop();
	run = null;
	takeEarlyRun(null, null);
	terminal.detach();
	current = { name: OWN, meta: null, original: OWN_ORIGINAL, own: true };
	nameOwn(name ?? keptName(OWN) ?? OWN_DEFAULT_NAME);
	$('program-about').replaceChildren(
		...prose(
			'A program of your own, in C++: write it in the editor, and Run (Ctrl-Enter) compiles it and runs it at the terminal, traced as ours are. It is kept in this browser, and its link carries it. It has no table of cases, so there is no Check.',
		),
	);
	$('example-list').replaceChildren();
	$('examples').hidden = true;
	$('input').value = '';
	pastedExample = null;
	for (const id of ['stop', 'end-input', 'again']) $(id).hidden = true;
	for (const pane of PANES) pane.mount(current);
	say('Your program has not run yet: Run (Ctrl-Enter) in the editor compiles it and runs it here.');
	keepOffline();
	editing.show(OWN, OWN_ORIGINAL, { own: { name: () => current?.own && ownName, rename: nameOwn } });
	if (source !== null) editing.openLink(source, { input, step });
	else editing.open();
}

// What the learner calls their own program: its heading and the page's title.
let ownName = OWN_DEFAULT_NAME;
function nameOwn(name) {
	ownName = name.trim() ? name : OWN_DEFAULT_NAME;
	keepName(OWN, ownName);
	if (!current?.own) return;
	$('program-name').textContent = ownName;
	document.title = `${ownName} — console exercises playground`;
}

// The state of the run, where no run is.
function say(text) {
	const status = $('status');
	delete status.dataset.state;
	status.textContent = text;
}

// ---- editing ---------------------------------------------------------------

// An edit, once built, runs in place of the original until another program
// is chosen; it is traced as the original is, with the edited source.
const editing = new Editing({
	programs,
	engine,
	run(build, { input, step }) {
		current.build = build;
		current.meta = build.meta;
		if (current.own) build.name = ownName;
		for (const pane of PANES) pane.mount(current);
		$('code-title').textContent = current.own ? build.meta.path : `${build.meta.path} (edited)`;
		start(input, step);
	},
	hasRun: () => run !== null,
	say,
});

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
	...[...programs.map(({ name }) => ({ name, text: name })), { name: OWN, text: 'your own' }].map(({ name, text }) => {
		const item = document.createElement('li');
		const link = document.createElement('a');
		link.href = `#${name}`;
		link.dataset.program = name;
		link.textContent = text;
		item.append(link);
		return item;
	}),
);
// Built when first shown: a page opened on a program does not wait for it.
function showIndex() {
	const index = $('program-index');
	if (index.childElementCount) return;
	// One heading for each group, the groups in the order of their first
	// program, and each group's programs in the course's order.
	const runs = [];
	for (const program of programs) {
		const found = runs.find((r) => r.group === program.group);
		if (found) found.programs.push(program);
		else runs.push({ group: program.group, programs: [program] });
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
