// The ways through a run: first, back, forward, latest; into, over and out
// of a call; a slider; the
// previous and next time the step's line runs; on to a line; and a link to
// the step shown that a teacher can send.
import { grouped } from '../format.js';
import { formatMoment } from '../link.js';
import { lineCounts } from '../trace.js';

const $ = (id) => document.getElementById(id);

export function stepsPane({ stepper }) {
	const slider = $('step-slider');
	$('step-first').addEventListener('click', () => stepper.first());
	$('step-back').addEventListener('click', () => stepper.back());
	$('step-forward').addEventListener('click', () => stepper.forward());
	$('step-last').addEventListener('click', () => stepper.latest());
	$('step-into').addEventListener('click', () => stepper.into());
	$('step-over').addEventListener('click', () => stepper.over());
	$('step-out').addEventListener('click', () => stepper.out());
	$('line-previous').addEventListener('click', () => stepper.sameLine(-1));
	$('line-next').addEventListener('click', () => stepper.sameLine(1));
	slider.addEventListener('input', () => stepper.go(Number(slider.value)));
	$('run-to').addEventListener('submit', (e) => {
		e.preventDefault();
		const line = Number($('run-to-line').value);
		setText($('link-status'), stepper.toLine(line) ? '' : notReached(stepper, line));
	});
	$('copy-link').addEventListener('click', () => copyLink(stepper));

	return {
		mount() {
			setText($('link-status'), '');
		},
		draw(run, step) {
			const { trace } = run;
			const can = stepper.canStep;
			const at = step.index;
			$('step-first').disabled = $('step-back').disabled = !can || at <= trace.first;
			$('step-forward').disabled = $('step-last').disabled = $('step-into').disabled = $('step-over').disabled = !can || at >= trace.last;
			// Out of main there is nowhere to go.
			$('step-out').disabled = !can || at >= trace.last || !(step.frames?.length > 1);
			$('line-previous').disabled = $('line-next').disabled = !can;
			$('run-to-go').disabled = $('run-to-line').disabled = !can;
			$('copy-link').disabled = !can;
			slider.disabled = !can;
			if (at >= 0) {
				const low = String(trace.number(trace.first));
				if (slider.min !== low) slider.min = low;
				if (slider.max !== String(trace.end)) slider.max = String(trace.end);
				if (slider.value !== String(step.number)) slider.value = String(step.number);
				slider.setAttribute('aria-valuetext', `step ${grouped(step.number)} of ${grouped(trace.total)}`);
			}
			// Announced only when a person steps, not at each frame of a run.
			$('step-position').setAttribute('aria-live', can ? 'polite' : 'off');
			// A run longer than what is kept says how far back it reaches.
			const kept =
				at >= 0 && (trace.number(trace.first) > 1 || trace.end < trace.total)
					? ` (steps ${grouped(trace.number(trace.first))} to ${grouped(trace.end)} kept)`
					: '';
			setText($('step-position'), at < 0 ? '' : `Step ${grouped(step.number)} of ${grouped(trace.total)}${kept}, line ${step.line}`);
		},
	};
}

// Why Run to line found no step on `line`: it has not run, or its steps
// are older than those kept.
function notReached(stepper, line) {
	const { trace } = stepper.run ?? {};
	if (!trace || !stepper.meta || !lineCounts(stepper.meta.sites, Object.entries(trace.counts)).has(line))
		return `Line ${line} has not run.`;
	return `Line ${line} ran, but none of its steps is kept: the page keeps the latest ${grouped(trace.length)} steps of a run.`;
}

// The address of this page at the step shown, with the run's input.
export function momentLink(stepper) {
	const { run } = stepper;
	const number = stepper.shown ?? run.trace.end;
	// An edited run carries its source.
	const fragment = formatMoment({ program: run.program, input: run.input, step: number, source: run.build?.packed ?? null });
	return new URL(`#${fragment}`, location.href).href;
}

async function copyLink(stepper) {
	if (!stepper.canStep) return;
	const link = momentLink(stepper);
	const field = $('link-text');
	field.value = link;
	field.hidden = false;
	try {
		await navigator.clipboard.writeText(link);
		setText($('link-status'), 'Link copied.');
	} catch {
		// No clipboard (an insecure page, a refusal): the link is there to copy.
		field.select();
		setText($('link-status'), 'Copy the link from the box.');
	}
}

function setText(element, text) {
	if (element.textContent !== text) element.textContent = text;
}
