// The values after the step shown, by call: one tbody for each call in
// sight, innermost first, named by its function (data-frame), headed by
// the call as it was made and holding a row for each of its locals (its
// parameters first), typed as the source names their types.  A value the
// step changed is marked; a container shows its first elements, and the
// rest on asking.
import { ITEMS_SHOWN, cellText, hiddenItems, sizeText, valueText } from '../format.js';

const $ = (id) => document.getElementById(id);

export function valuesPane() {
	const table = $('values');
	// The table's first tbody stands for main before a run has a step.
	const first = table.tBodies[0];
	let meta = null;
	// The values shown whole, by call and local: "main/marks".
	const opened = new Set();
	return {
		mount(program) {
			meta = program.meta;
			opened.clear();
			for (const body of [...table.tBodies].slice(1)) body.remove();
			first.dataset.frame = 'main';
			first.replaceChildren(...(meta?.locals ?? []).map((local) => row(local)));
			setCaption('Values after the step shown');
		},

		draw(run, step) {
			if (!meta) return;
			const frames =
				step.index >= 0 ? step.frames : [{ name: 'main', locals: meta.locals, values: meta.locals.map(() => null), before: null }];
			const bodies = [...table.tBodies];
			while (bodies.length < frames.length) {
				const body = document.createElement('tbody');
				table.append(body);
				bodies.push(body);
			}
			for (const body of bodies.slice(frames.length)) body.remove();
			frames.forEach((frame, depth) => drawFrame(bodies[depth], frame, depth, frames[depth + 1], step));
			if (step.index < 0) setCaption('Values after the step shown');
			else if (step.waiting) setCaption(`Values as the read on line ${step.line} waits`);
			else if (step.cut) setCaption(`Values as step ${step.number} began: the run ended during it`);
			else setCaption(`Values after step ${step.number}`);
		},
	};

	function drawFrame(body, frame, depth, caller, step) {
		const key = `${frame.name}#${frame.locals.length}`;
		if (body.dataset.frame !== frame.name || body.dataset.key !== key) {
			body.dataset.frame = frame.name;
			body.dataset.key = key;
			body.replaceChildren(...frame.locals.map((local) => row(local)));
		}
		// Each call is headed once there is more than one in sight.
		const headed = caller !== undefined || depth > 0 || frame.name !== 'main';
		if (headed && !body.rows[0]?.classList.contains('frame')) body.prepend(heading());
		else if (!headed && body.rows[0]?.classList.contains('frame')) body.rows[0].remove();
		const offset = body.rows[0]?.classList.contains('frame') ? 1 : 0;
		if (offset) {
			const parameters = frame.locals
				.map((local, i) =>
					local.parameter ? `${local.name} = ${valueText(local.kind, frame.before?.[i] ?? frame.values[i], meta.types)}` : null,
				)
				.filter((text) => text !== null);
			const said = `${frame.name}(${parameters.join(', ')})${caller ? `, called from ${caller.name}` : ''}`;
			const cell = body.rows[0].cells[0];
			if (cell.textContent !== said) cell.textContent = said;
		}
		frame.locals.forEach((local, i) => {
			const cell = body.rows[offset + i].cells[2];
			const value = frame.values[i];
			const changed = depth === 0 && step.index >= 0 && !step.waiting && frame.before !== null && frame.before[i] !== value;
			const name = `${frame.name}/${local.name}`;
			const whole = opened.has(name);
			const hidden = hiddenItems(local.kind === 'value' ? value : null);
			const size = local.kind === 'value' ? sizeText(value) : '';
			const text = `${cellText(local.kind, value, meta.types, whole ? Infinity : ITEMS_SHOWN)}${size ? ` (${size})` : ''}`;
			const state = `${text}|${changed}|${hidden}|${whole}`;
			if (cell.dataset.state === state) return;
			cell.dataset.state = state;
			cell.dataset.text = text;
			cell.textContent = text;
			cell.classList.toggle('changed', changed);
			if (changed) {
				const note = document.createElement('span');
				note.className = 'visually-hidden';
				note.textContent = ' (changed by this step)';
				cell.append(note);
			}
			if (hidden > 0 || whole) {
				const button = document.createElement('button');
				button.type = 'button';
				button.className = 'more';
				button.textContent = whole ? 'Show fewer' : 'Show all';
				button.addEventListener('click', () => {
					if (opened.has(name)) opened.delete(name);
					else opened.add(name);
					delete cell.dataset.state;
					drawFrame(body, frame, depth, caller, step);
				});
				cell.append(' ', button);
			}
		});
	}

	function heading() {
		const head = document.createElement('tr');
		head.className = 'frame';
		const cell = document.createElement('th');
		cell.scope = 'rowgroup';
		cell.colSpan = 3;
		head.append(cell);
		return head;
	}

	function row({ name, type }) {
		const tr = document.createElement('tr');
		const cells = [name, type, ''].map((text, i) => {
			const cell = document.createElement(i === 0 ? 'th' : 'td');
			if (i === 0) cell.scope = 'row';
			cell.textContent = text;
			return cell;
		});
		tr.append(...cells);
		return tr;
	}

	function setCaption(text) {
		if (table.caption.textContent !== text) table.caption.textContent = text;
	}
}
