// Editing, as the rest of the page sees it: the one door to the editor's
// room.  The page tells it which program is shown (show, leave) and hands
// it a link's edit (openLink); it runs what it builds through the page's
// own `run`.  Everything else of editing (CodeMirror, the compiler, Check)
// is the editor's bundle (index.js), fetched with the compiler only once
// Edit is chosen: the plain page is as small as without it.
//
// new Editing({programs, engine, run, hasRun, say})
//   programs: the list of programs; engine: the URL of the site's engine/;
//   run(build, {input, step}): start the edit's run, traced, on `input`
//   (null for the terminal) and go to `step` once it is over; hasRun():
//   whether a run is there to go back to; say(text): put a sentence where
//   the run's state is shown, when nothing ran.
import { formatMoment } from '../link.js';
import { keptSource, packSource, unpackSource } from './share.js';

const $ = (id) => document.getElementById(id);

export class Editing {
	constructor({ programs, engine, run, hasRun, say }) {
		this.programs = programs;
		this.engine = engine;
		this.runEdit = run;
		this.hasRun = hasRun;
		this.say = say;
		this.toolchain = new URL('toolchain/', document.baseURI);
		this.room = null; // the editor's bundle, once asked for
		this.compiler = null;
		this.checker = null;
		this.editor = null; // the ProgramEditor of the program shown, once opened
		this.shown = null; // {name, original: its metadata}
		this.edited = false; // an edit of the program shown has run
		$('edit-open').addEventListener('click', () => this.open());
		$('edit-close').addEventListener('click', () => this.close());
	}

	// The program shown, once its metadata is there.  `own`: for the
	// learner's own program, {name(), rename(name)}: what they call it.
	show(name, original, { own = null } = {}) {
		this.shown = { name, original, own };
		this.edited = false;
		this.close();
		// A kept edit is one the editor opens: a damaged entry is none.
		const kept = own === null && keptSource(name) !== null;
		this.note(kept ? 'Your edit of this program is kept in this browser: Edit opens it.' : '');
	}

	// Another program, or the list.
	leave() {
		this.shown = null;
		this.edited = false;
		this.close();
	}

	note(text) {
		$('edit-kept-note').hidden = text === '';
		$('edit-kept-note').textContent = text;
	}

	load() {
		this.room ??= import('./index.js');
		this.room.catch(() => (this.room = null));
		return this.room;
	}

	// Shows the editor in place of the traced source; `text`: what to edit
	// (by default the edit kept for the program, else its source).  Resolves
	// to the ProgramEditor, or null.
	async open(text = null) {
		const shown = this.shown;
		if (!shown) return null;
		$('edit-open').disabled = true;
		let room;
		try {
			room = await this.load();
		} catch (error) {
			$('edit-open').disabled = false;
			this.note(`The editor could not be loaded (${error.message}).`);
			return null;
		}
		if (this.shown !== shown) return null;
		this.compiler ??= new room.Compiler(this.toolchain);
		this.checker ??= new room.Checker({ toolchain: this.toolchain, engine: this.engine, programs: this.programs.map((p) => p.name) });
		if (this.editor?.program.name !== shown.name) {
			const program = this.programs.find((p) => p.name === shown.name);
			const starter = program?.starter ? await fetchText(new URL(`starters/${shown.name}.cpp`, document.baseURI)) : null;
			if (this.shown !== shown) return null;
			this.editor = new room.ProgramEditor({
				// Only ours have a table to check against.
				program: { name: shown.name, shownPath: shown.original.path, table: program !== undefined },
				original: shown.original.source,
				starter,
				own: shown.own,
				root: $('edit-pane'),
				compiler: this.compiler,
				checker: this.checker,
				onRun: (build, options) => this.ran(shown, build, options),
				onLink: (packed) => {
					const name = shown.own?.name() ?? null;
					return new URL(`#${formatMoment({ program: shown.name, input: null, step: null, source: packed, name })}`, location.href).href;
				},
			});
		}
		$('source').hidden = true;
		$('edit-pane').hidden = false;
		$('edit-close').hidden = !this.hasRun();
		this.note('');
		if (shown.own) this.editor.own = shown.own;
		this.editor.open(text);
		this.editor.focus();
		return this.editor;
	}

	// The edit built: it runs in place of the original until another
	// program is chosen, and a link to its steps carries its source.
	async ran(shown, build, options) {
		if (this.shown !== shown) return;
		build.packed = await packSource(build.source);
		if (this.shown !== shown) return;
		this.edited = true;
		this.close();
		this.runEdit(build, options);
	}

	close() {
		$('edit-pane').hidden = true;
		$('source').hidden = false;
		$('edit-close').hidden = true;
		$('edit-open').disabled = false;
		$('edit-open').textContent = this.edited ? 'Edit again' : 'Edit';
	}

	// A link's edit (#program?source=...): opened in the editor and run on
	// the link's input, then shown at its step.  An edit that does not
	// compile runs nothing: the editor says why.
	async openLink(packed, { input = null, step = null } = {}) {
		let text;
		try {
			text = await unpackSource(packed);
		} catch {
			this.note('The link does not hold a program the page can read.');
			this.say('The link does not hold a program the page can read, so nothing ran.');
			return;
		}
		const editor = await this.open(text);
		if (editor && !(await editor.run({ input, step }))) this.say("The link's edit did not compile, so nothing ran: the editor shows why.");
	}
}

async function fetchText(url) {
	try {
		const response = await fetch(url);
		return response.ok ? await response.text() : null;
	} catch {
		return null;
	}
}
