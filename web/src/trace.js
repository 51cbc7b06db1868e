// The steps of one run as the worker reports them: the latest ones kept
// (each [line, value of each local...]) and every line's run count so far.
export const KEPT_STEPS = 10000;

export class Trace {
	constructor(kept = KEPT_STEPS) {
		this.kept = kept;
		this.steps = [];
		this.counts = {};
		this.total = 0;
	}

	add({ steps, counts, total }) {
		for (const step of steps) this.steps.push(step);
		// Trimmed in halves, so that a long run copies each step once or twice.
		if (this.steps.length > 2 * this.kept) this.steps = this.steps.slice(-this.kept);
		this.counts = counts;
		this.total = total;
	}

	get first() {
		return Math.max(0, this.steps.length - this.kept);
	}

	get last() {
		return this.steps.length - 1;
	}

	// The run's number (from 1) of the kept step at index i.
	number(i) {
		return this.total - (this.last - i);
	}

	// Every line's count as it stood at step i: the counts now, less the runs
	// of the steps after it.
	countsAt(i) {
		const counts = new Map(Object.entries(this.counts).map(([line, n]) => [Number(line), n]));
		for (let j = i + 1; j <= this.last; j++) {
			const line = this.steps[j][0];
			const n = counts.get(line) - 1;
			if (n > 0) counts.set(line, n);
			else counts.delete(line);
		}
		return counts;
	}
}
