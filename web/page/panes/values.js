// The values of main's locals after the step shown, typed as the source
// names their types; a value the step changed is marked.
import { cellText } from '../format.js';

const $ = (id) => document.getElementById(id);

export function valuesPane() {
	const table = $('values');
	let meta = null;
	return {
		mount(program) {
			meta = program.meta;
			table.tBodies[0].replaceChildren(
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
			const rows = table.tBodies[0].rows;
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

	function setCaption(text) {
		if (table.caption.textContent !== text) table.caption.textContent = text;
	}
}
