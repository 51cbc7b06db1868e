// The values of main's locals after the step shown, typed as the source
// names their types; a value the step changed is marked.  Each frame in
// sight is a tbody of its own, innermost first, named by its function
// (data-frame): a step inside another function shows its frame above
// main's, said to hold no traced values yet.
import { cellText } from '../format.js';

const $ = (id) => document.getElementById(id);

export function valuesPane() {
	const table = $('values');
	const main = table.tBodies[0];
	main.dataset.frame = 'main';
	const inner = document.createElement('tbody');
	inner.hidden = true;
	main.before(inner);
	let meta = null;
	return {
		mount(program) {
			meta = program.meta;
			inner.hidden = true;
			main.replaceChildren(
				...(meta?.locals ?? []).map(({ name, type }) => {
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
			setCaption('Values after the step shown');
		},

		draw(run, step) {
			if (!meta) return;
			showFrame(step.index >= 0 ? (step.site?.function ?? null) : null);
			const rows = main.rows;
			meta.locals.forEach(({ kind }, i) => {
				const cell = rows[i].cells[2];
				const value = step.index >= 0 ? step.values[i] : null;
				const changed = step.index >= 0 && !step.waiting && step.before[i] !== value;
				const text = cellText(kind, value);
				if (cell.dataset.text !== text || cell.classList.contains('changed') !== changed) {
					cell.dataset.text = text;
					cell.textContent = text;
					cell.classList.toggle('changed', changed);
					if (changed) {
						const note = document.createElement('span');
						note.className = 'visually-hidden';
						note.textContent = ' (changed by this step)';
						cell.append(note);
					}
				}
			});
			if (step.index < 0) setCaption('Values after the step shown');
			else if (step.waiting) setCaption(`Values as the read on line ${step.line} waits`);
			else if (step.cut) setCaption(`Values as step ${step.number} began: the run ended during it`);
			else setCaption(`Values after step ${step.number}`);
		},
	};

	function showFrame(name) {
		if (name === null) {
			if (!inner.hidden) {
				inner.hidden = true;
				delete inner.dataset.frame;
			}
			return;
		}
		if (inner.dataset.frame === name && !inner.hidden) return;
		inner.hidden = false;
		inner.dataset.frame = name;
		const row = document.createElement('tr');
		const cell = document.createElement('th');
		cell.scope = 'rowgroup';
		cell.colSpan = 3;
		cell.className = 'frame';
		cell.textContent = `In ${name}, called from main: its values are not traced yet`;
		row.append(cell);
		inner.replaceChildren(row);
	}

	function setCaption(text) {
		if (table.caption.textContent !== text) table.caption.textContent = text;
	}
}
