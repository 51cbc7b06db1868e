// The steps of one run as the worker reports them (engine/README.md): the
// latest ones kept, each [site, output, input, depth, slots, values, test,
// call], and every site's run count so far.

// How many steps the page keeps for stepping back: at least this many, at
// most twice as many.
export const HISTORY_STEPS = 100000;

// A step's parts, by name.
export const depthOf = (step) => step[3];
export const callOf = (step) => step[7];

// The values of a function's locals (`locals`: the metadata's, in the
// order of the source) at a step of it: null for one out of sight.
export function valuesOf(step, locals) {
	return locals.map((local) => (local.slot !== undefined ? step[4][local.slot] : step[5][local.value]) ?? null);
}

// How often each line ran, by its number, from how often each site ran
// (`counts`: [site, count] pairs, as a Map or Object.entries gives them):
// the most of its sites' counts.  A line that holds an if and the
// statement it governs counts once for each time the test is made, and a
// loop on one line each time its test is made; two statements on a line,
// once for each time the line is run through.
export function lineCounts(sites, counts) {
	const lines = new Map();
	for (const [site, n] of counts) {
		const line = sites[site]?.line;
		if (line !== undefined) lines.set(line, Math.max(lines.get(line) ?? 0, n));
	}
	return lines;
}

// The test a step carries, if its statement is a test.
export function testOf(step) {
	return step[6] ?? undefined;
}

export class Trace {
	constructor(history = HISTORY_STEPS) {
		this.history = history;
		this.steps = [];
		this.counts = {};
		this.total = 0;
		// The latest test of each site among the steps no longer kept.
		this.testsBefore = new Map();
	}

	add({ steps, dropped = 0, from = null, counts, total }) {
		// The steps kept are the latest, one after another: when the worker
		// left some out, those before them go too; steps sent once more from
		// `from` take the place of all kept.
		if (dropped > 0) this.forget(this.steps.length);
		else if (from !== null) {
			this.steps = [];
			this.testsBefore = new Map();
		}
		for (const step of steps) this.steps.push(step);
		this.counts = counts;
		this.total = total;
		// Trimmed in halves, so that a long run copies each step once or twice.
		if (this.steps.length > 2 * this.history) this.forget(this.steps.length - this.history);
	}

	// Lets the oldest `gone` kept steps go, keeping the latest test of each
	// site among them.
	forget(gone) {
		const firstNumber = this.number(0);
		for (let i = 0; i < gone; i++) {
			const test = testOf(this.steps[i]);
			if (test) this.testsBefore.set(this.steps[i][0], { test, number: firstNumber + i });
		}
		this.steps = this.steps.slice(gone);
	}

	get first() {
		return this.steps.length ? 0 : -1;
	}

	get last() {
		return this.steps.length - 1;
	}

	// The run's number (from 1) of the kept step at index i.
	number(i) {
		return this.total - (this.last - i);
	}

	// The index of the step numbered n, or -1 when it is not kept.
	index(n) {
		const i = n - this.number(0);
		return i >= 0 && i <= this.last ? i : -1;
	}

	// Every site's count as it stood at step i: the counts now, less the runs
	// of the steps after it.
	countsAt(i) {
		const counts = new Map(Object.entries(this.counts).map(([site, n]) => [Number(site), n]));
		for (let j = i + 1; j <= this.last; j++) {
			const site = this.steps[j][0];
			const n = counts.get(site) - 1;
			if (n > 0) counts.set(site, n);
			else counts.delete(site);
		}
		return counts;
	}

	// The latest test of each site at or before step i: site -> {test, number}.
	testsAt(i) {
		const tests = new Map();
		for (let j = i; j >= 0; j--) {
			const test = testOf(this.steps[j]);
			if (test && !tests.has(this.steps[j][0])) tests.set(this.steps[j][0], { test, number: this.number(j) });
		}
		for (const [site, entry] of this.testsBefore) if (!tests.has(site)) tests.set(site, entry);
		return tests;
	}

	// The index of the kept step that wrote the output byte at `position`:
	// the last whose output position is at or before it.
	writerOf(position) {
		let low = 0;
		let high = this.last;
		if (high < 0 || this.steps[0][1] > position) return -1;
		while (low < high) {
			const middle = (low + high + 1) >> 1;
			if (this.steps[middle][1] <= position) low = middle;
			else high = middle - 1;
		}
		return low;
	}
}
