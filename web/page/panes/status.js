// The run's state under the terminal, and the buttons that belong to it:
// Stop (Ctrl-C), End input (Ctrl-D), Run again.
import { MEMORY_WORDS } from '../../engine/memory.mjs';

const $ = (id) => document.getElementById(id);

export function statusPane({ meta }) {
	return {
		mount() {},
		draw(run) {
			const status = $('status');
			status.dataset.state = run.state;
			status.dataset.reads = String(run.reads);
			if (run.status === null) delete status.dataset.exitStatus;
			else status.dataset.exitStatus = String(run.status);
			const line = run.waitingSite === null ? null : meta()?.sites[run.waitingSite]?.line;
			const text = {
				loading: 'Loading…',
				running: 'Running',
				waiting: line ? `Waiting for input (the read on line ${line})` : 'Waiting for input',
				exited: `Exit status ${run.status}`,
				stopped: 'Stopped (Ctrl-C)',
				// A program stopped at its memory bound is told so, not its last
				// allocation's words.
				error: run.fault === 'memory-limit' ? `Error: ${MEMORY_WORDS}.` : `Error: ${run.error}`,
			}[run.state];
			if (status.textContent !== text) status.textContent = text;
			$('stop').hidden = run.over;
			$('end-input').hidden = run.over || run.redirected;
			$('end-input').disabled = run.ended;
			$('again').hidden = !run.over;
		},
	};
}
