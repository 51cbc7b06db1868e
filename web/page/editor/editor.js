// The source pane as an editor: CodeMirror 6 with C++ highlighting, line
// numbers, undo, bracket matching and indentation, and the compiler's
// errors and warnings at their lines.  Loaded only when Edit is chosen.
//
// createEditor(parent, {doc, label, onRun, onChange}) returns
// {view, text(), setText(text), show(diagnostics), clear(), focus(), destroy()}.
// Ctrl-Enter (Cmd-Enter) calls onRun; Tab indents, and Escape then Tab
// moves on from the editor, as in CodeMirror's own accessible setup.
import { EditorState } from '@codemirror/state';
import {
	EditorView,
	keymap,
	lineNumbers,
	highlightActiveLine,
	highlightActiveLineGutter,
	drawSelection,
	highlightSpecialChars,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { HighlightStyle, bracketMatching, indentOnInput, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { cpp } from '@codemirror/lang-cpp';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { Prec } from '@codemirror/state';

// The page's own colours (style.css), so that the editor follows the
// light and the dark scheme.
const theme = EditorView.theme({
	'&': { color: 'var(--fg)', backgroundColor: 'var(--code-bg, var(--bg))', fontSize: 'inherit' },
	'.cm-content': { fontFamily: 'var(--mono, ui-monospace, monospace)', caretColor: 'var(--fg)' },
	'.cm-gutters': { backgroundColor: 'var(--code-bg, var(--bg))', color: 'var(--muted, #666)', border: 'none' },
	'&.cm-focused': { outline: '2px solid var(--focus, #1a5fb4)' },
	'.cm-activeLine': { backgroundColor: 'var(--active-line, rgba(127, 127, 127, 0.12))' },
	'.cm-activeLineGutter': { backgroundColor: 'var(--active-line, rgba(127, 127, 127, 0.12))' },
});

// The source pane's colours for each kind of token (style.css, --tok-*),
// which hold their contrast in both schemes.
const highlight = HighlightStyle.define([
	{ tag: tags.comment, color: 'var(--tok-comment)', fontStyle: 'italic' },
	{ tag: [tags.processingInstruction, tags.meta], color: 'var(--tok-pre)' },
	{ tag: [tags.string, tags.character, tags.special(tags.string)], color: 'var(--tok-literal)' },
	{ tag: [tags.number, tags.bool, tags.null], color: 'var(--tok-number)' },
	{
		tag: [tags.keyword, tags.controlKeyword, tags.operatorKeyword, tags.modifier, tags.definitionKeyword, tags.moduleKeyword],
		color: 'var(--tok-keyword)',
	},
	{ tag: [tags.typeName, tags.standard(tags.typeName), tags.namespace], color: 'var(--tok-type)' },
	{ tag: [tags.function(tags.variableName), tags.function(tags.propertyName)], color: 'var(--tok-call)' },
]);

// A byte column of clang's (1-based) as an offset in the line's text.
function columnOffset(lineText, column) {
	const bytes = new TextEncoder().encode(lineText);
	return new TextDecoder().decode(bytes.subarray(0, Math.max(0, column - 1))).length;
}

// clang's diagnostics (compile.mjs) and the tracer's words as CodeMirror's:
// each at its place, to the end of the word there.
export function toEditorDiagnostics(doc, list) {
	const out = [];
	for (const d of list) {
		const lineNumber = Math.min(Math.max(d.line || 1, 1), doc.lines);
		const line = doc.line(lineNumber);
		const from = d.column ? line.from + Math.min(columnOffset(line.text, d.column), line.length) : line.from;
		const word = /^[A-Za-z_0-9]+/.exec(doc.sliceString(from, line.to));
		const to = word ? from + word[0].length : Math.min(from + 1, line.to);
		out.push({
			from,
			to: Math.max(to, from),
			severity: d.severity === 'error' ? 'error' : d.severity === 'warning' ? 'warning' : 'info',
			source: d.source ?? 'clang',
			message: d.message + (d.notes?.length ? `\n${d.notes.map((n) => `note: ${n.message}`).join('\n')}` : ''),
		});
	}
	return out;
}

export function createEditor(parent, { doc, label = 'Source', onRun = () => {}, onChange = () => {} }) {
	const view = new EditorView({
		parent,
		state: EditorState.create({
			doc,
			extensions: [
				lineNumbers(),
				highlightActiveLineGutter(),
				highlightSpecialChars(),
				history(),
				drawSelection(),
				indentOnInput(),
				bracketMatching(),
				highlightActiveLine(),
				indentUnit.of('\t'),
				// As the source pane shows a tab.
				EditorState.tabSize.of(4),
				EditorView.lineWrapping,
				cpp(),
				syntaxHighlighting(highlight),
				lintGutter(),
				Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => (onRun(), true) }])),
				keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
				EditorView.contentAttributes.of({ 'aria-label': label }),
				EditorView.updateListener.of((update) => {
					if (update.docChanged) onChange(update.state.doc.toString());
				}),
				theme,
			],
		}),
	});
	return {
		view,
		text: () => view.state.doc.toString(),
		setText(text) {
			view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
		},
		show(list) {
			view.dispatch(setDiagnostics(view.state, toEditorDiagnostics(view.state.doc, list)));
		},
		clear() {
			view.dispatch(setDiagnostics(view.state, []));
		},
		focus: () => view.focus(),
		destroy: () => view.destroy(),
	};
}
