// The screen as it stood after the step shown, in place of the live
// terminal while the learner steps back: the bytes the step wrote are
// marked, and each row leads to the step that wrote it (a click, or the
// arrow keys and Enter).
const $ = (id) => document.getElementById(id);
// Rows laid out above the visible ones, to scroll back to.
const BACK_ROWS = 200;

export function screenPane({ stepper, rows: visibleRows }) {
	const view = $('screen-at-step');
	let selected = -1;
	let rowSteps = [];

	const goRow = (i) => {
		const n = rowSteps[i];
		if (n !== undefined && n !== null) stepper.go(n);
	};
	view.addEventListener('click', (e) => {
		const row = e.target.closest('.row');
		if (row) goRow(Number(row.dataset.index));
	});
	view.addEventListener('keydown', (e) => {
		const move = { ArrowUp: -1, ArrowDown: 1 }[e.key];
		if (move) {
			e.preventDefault();
			select(Math.max(0, Math.min(rowSteps.length - 1, (selected < 0 ? rowSteps.length : selected) + move)));
		} else if (e.key === 'Enter' && selected >= 0) {
			e.preventDefault();
			goRow(selected);
		}
	});

	function select(i) {
		view.querySelector('[aria-selected="true"]')?.setAttribute('aria-selected', 'false');
		selected = i;
		const row = view.querySelector(`[data-index="${i}"]`);
		if (!row) return;
		row.setAttribute('aria-selected', 'true');
		view.setAttribute('aria-activedescendant', row.id);
		row.scrollIntoView({ block: 'nearest' });
	}

	return {
		mount() {
			view.hidden = true;
			$('screen-label').hidden = true;
			$('terminal').classList.remove('behind');
		},

		draw(run, step) {
			const past = !step.latest && step.index >= 0;
			view.hidden = !past;
			$('screen-label').hidden = !past;
			$('terminal').classList.toggle('behind', past);
			if (!past) return;
			$('screen-label').textContent = `The screen after step ${step.number} · Latest » for the live terminal`;
			const key = `${run.trace.total}:${step.number}`;
			if (view.dataset.key === key) return;
			view.dataset.key = key;
			const screen = run.transcript.screen(step.wrote.to);
			if (!screen) {
				view.replaceChildren(
					Object.assign(document.createElement('p'), { className: 'gone', textContent: 'The screen of this step is no longer kept.' }),
				);
				rowSteps = [];
				return;
			}
			const shown = screen.slice(-Math.max(visibleRows(), BACK_ROWS));
			const { from, to } = step.wrote;
			rowSteps = shown.map((cells) => {
				const output = cells.find((c) => c.position !== null);
				if (output) return run.trace.number(run.trace.writerOf(output.position));
				return cells.find((c) => c.step !== undefined)?.step ?? null;
			});
			view.setAttribute('aria-label', `The screen after step ${step.number}; each line leads to the step that wrote it`);
			view.replaceChildren(
				...shown.map((cells, i) => {
					const row = document.createElement('div');
					row.className = 'row';
					row.id = `screen-row-${i}`;
					row.dataset.index = String(i);
					row.setAttribute('role', 'option');
					row.setAttribute('aria-selected', 'false');
					if (rowSteps[i]) row.dataset.step = String(rowSteps[i]);
					let plain = '';
					const flush = () => {
						if (plain) row.append(plain);
						plain = '';
					};
					for (const cell of cells) {
						if (cell.position !== null && cell.position >= from && cell.position < to) {
							flush();
							const mark = document.createElement('mark');
							mark.textContent = cell.ch;
							const last = row.lastChild;
							if (last?.nodeName === 'MARK') last.textContent += cell.ch;
							else row.append(mark);
						} else plain += cell.ch;
					}
					flush();
					if (!row.childNodes.length || !row.textContent.trim()) {
						if (!row.childNodes.length) row.append('\u00a0');
						row.setAttribute('aria-label', 'a blank line');
					}
					return row;
				}),
			);
			selected = -1;
			view.scrollTop = view.scrollHeight;
		},
	};
}
