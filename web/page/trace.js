import { depthAt, eachTestBack, outputAt, siteAt, stepCount, stepOf, testRecord } from '../engine/layout.mjs';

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

// Steps made from a batch (stepOf) are kept for a while, as the page draws
// those around the one shown again and again.
const MADE_STEPS = 4096;

// The steps kept of a run, in the batches the worker sent them in
// (engine/layout.mjs: each a typed array a field), one after another: a
// step is made whole only when asked for (step(i)), and the rest of the
// page reads its site, output and depth from the arrays.
export class Trace {
	constructor(history = HISTORY_STEPS) {
		this.history = history;
		this.batches = []; // {batch, start: the kept index of its first step}
		this.length = 0;
		this.counts = {};
		// The counts as they stood at the latest kept step.
		this.keptCounts = {};
		this.total = 0;
		// The number (from 1) of the latest kept step: the total, unless the
		// program ran on past what the worker has sent.
		this.end = 0;
		// The latest test of each site among the steps no longer kept.
		this.testsBefore = new Map();
		this.made = new Map();
	}

	// A trace message: `batch` null for one that only brings the counts on
	// while the program outruns the page.
	add({ batch, dropped = 0, from = null, again = false, counts, total }) {
		this.counts = counts;
		this.total = total;
		if (!batch) return;
		// The batch starts with the latest step kept, once more, now that its
		// statement has ended.
		if (again && dropped === 0 && from === null && this.length > 0) this.dropLast();
		// The steps kept are the latest, one after another: when the worker
		// left some out, those before them go too; steps sent once more from
		// `from` take the place of all kept.
		if (dropped > 0) this.forget(this.length);
		else if (from !== null) {
			this.batches = [];
			this.length = 0;
			this.testsBefore = new Map();
			this.made.clear();
		}
		const n = stepCount(batch);
		if (n > 0) {
			this.batches.push({ batch, start: this.length });
			this.length += n;
		}
		this.keptCounts = counts;
		this.end = total;
		// Whole batches go once more than twice the history is kept.
		while (this.batches.length > 1 && this.length - stepCount(this.batches[0].batch) >= this.history && this.length > 2 * this.history)
			this.forget(stepCount(this.batches[0].batch));
	}

	// Lets the oldest `gone` kept steps (whole batches) go, keeping the
	// latest test of each site among them.
	forget(gone) {
		const firstNumber = this.number(0);
		const newer = new Set();
		for (let b = this.batches.length - 1; b >= 0; b--) {
			const { batch, start } = this.batches[b];
			if (start >= gone) continue;
			eachTestBack(
				batch,
				(k, j) => {
					const site = siteAt(batch, k);
					if (newer.has(site)) return;
					newer.add(site);
					// Made into a test only when it is shown.
					this.testsBefore.set(site, { batch, j, number: firstNumber + start + k });
				},
				gone - 1 - start,
			);
		}
		let dropped = 0;
		while (dropped < gone && this.batches.length) dropped += stepCount(this.batches.shift().batch);
		this.length -= dropped;
		for (const entry of this.batches) entry.start -= dropped;
		this.made.clear();
	}

	dropLast() {
		const entry = this.batches[this.batches.length - 1];
		entry.batch = { ...entry.batch, count: entry.batch.count - 1 };
		if (entry.batch.count === 0) this.batches.pop();
		this.length -= 1;
		this.made.delete(this.length);
	}

	// The batch that holds kept step i, and its place there.
	locate(i) {
		const { batches } = this;
		let low = 0;
		let high = batches.length - 1;
		while (low < high) {
			const middle = (low + high + 1) >> 1;
			if (batches[middle].start <= i) low = middle;
			else high = middle - 1;
		}
		return { batch: batches[low].batch, k: i - batches[low].start };
	}

	// Kept step i, whole: [site, output, input, depth, slots, values, test,
	// call].
	step(i) {
		let made = this.made.get(i);
		if (made === undefined) {
			const { batch, k } = this.locate(i);
			made = stepOf(batch, k);
			if (this.made.size >= MADE_STEPS) this.made.clear();
			this.made.set(i, made);
		}
		return made;
	}

	site(i) {
		const { batch, k } = this.locate(i);
		return siteAt(batch, k);
	}

	output(i) {
		const { batch, k } = this.locate(i);
		return outputAt(batch, k);
	}

	depth(i) {
		const { batch, k } = this.locate(i);
		return depthAt(batch, k);
	}

	get first() {
		return this.length ? 0 : -1;
	}

	get last() {
		return this.length - 1;
	}

	// The run's number (from 1) of the kept step at index i.
	number(i) {
		return this.end - (this.last - i);
	}

	// The index of the step numbered n, or -1 when it is not kept.
	index(n) {
		const i = n - this.number(0);
		return i >= 0 && i <= this.last ? i : -1;
	}

	// Every site's count as it stood at step i: the counts at the latest
	// kept step, less the runs of the steps after it.
	countsAt(i) {
		const counts = new Map(Object.entries(this.keptCounts).map(([site, n]) => [Number(site), n]));
		for (const { batch, start } of this.batches) {
			const n = stepCount(batch);
			for (let k = Math.max(0, i + 1 - start); k < n; k++) {
				const site = siteAt(batch, k);
				const left = counts.get(site) - 1;
				if (left > 0) counts.set(site, left);
				else counts.delete(site);
			}
		}
		return counts;
	}

	// The latest test of each site at or before step i: site -> {test, number}.
	testsAt(i) {
		const tests = new Map();
		for (let b = this.batches.length - 1; b >= 0; b--) {
			const { batch, start } = this.batches[b];
			if (start > i) continue;
			eachTestBack(
				batch,
				(k, j) => {
					const site = siteAt(batch, k);
					if (!tests.has(site)) tests.set(site, { test: testRecord(batch, j), number: this.number(start + k) });
				},
				i - start,
			);
		}
		for (const [site, { batch, j, number }] of this.testsBefore)
			if (!tests.has(site)) tests.set(site, { test: testRecord(batch, j), number });
		return tests;
	}

	// The index of the kept step that wrote the output byte at `position`:
	// the last whose output position is at or before it.
	writerOf(position) {
		let low = 0;
		let high = this.last;
		if (high < 0 || this.output(0) > position) return -1;
		while (low < high) {
			const middle = (low + high + 1) >> 1;
			if (this.output(middle) <= position) low = middle;
			else high = middle - 1;
		}
		return low;
	}
}
