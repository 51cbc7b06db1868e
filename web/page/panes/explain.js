// The step shown in words, in a polite live region so that a screen reader
// speaks it; said once the steps can be walked (the program waits or is
// over), not at every frame of a run.
import { describe } from '../describe.js';

export function explainPane({ stepper }) {
	const words = document.getElementById('step-words');
	return {
		mount(program) {
			// A run without its trace takes no step to say: why is said instead.
			const untraced = program.build?.untraced;
			words.textContent = untraced
				? `This run is not traced: ${untraced.message} (line ${untraced.line}), so no line lights and no step is kept.`
				: '';
		},
		draw(run, step) {
			if (!stepper.canStep || step.index < 0) return;
			const text = describe(step, (from, to) => run.transcript.bytes(from, to));
			const sentence = text ? `${text}.` : '';
			if (words.textContent !== sentence) words.textContent = sentence;
		},
	};
}
