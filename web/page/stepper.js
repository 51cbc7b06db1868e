// Which step of a run the page shows: the latest (null) or one the learner
// went to, and the ways to move: one step, first and latest, a number, the
// previous or next time a line runs, on to a line, into, over or out of a
// call. The steps can be walked once the run waits or is over. Event:
// 'change'.
import { callOf, depthOf, lineCounts, testOf, valuesOf } from './trace.js';

export class Stepper extends EventTarget {
	constructor() {
		super();
		this.run = null;
		this.meta = null;
		this.shown = null; // the number (from 1) of the step shown, null: the latest
	}

	attach(run, meta = null) {
		this.run = run;
		this.meta = meta;
		this.shown = null;
	}

	get canStep() {
		const run = this.run;
		return run !== null && run.state !== 'running' && run.state !== 'loading' && run.trace.last >= 0;
	}

	// The kept index of the step shown.
	get index() {
		const { trace } = this.run;
		if (this.shown === null) return trace.last;
		const i = trace.index(this.shown);
		return i < 0 ? trace.first : i;
	}

	// Goes to the step numbered n (clamped to the steps kept).
	go(n) {
		if (!this.canStep) return;
		const { trace } = this.run;
		const to = Math.min(trace.end, Math.max(trace.number(trace.first), n));
		this.shown = to === trace.end ? null : to;
		this.dispatchEvent(new Event('change'));
	}

	goIndex(i) {
		if (this.canStep && i >= 0) this.go(this.run.trace.number(i));
	}

	back() {
		if (this.canStep) this.goIndex(Math.max(this.run.trace.first, this.index - 1));
	}
	forward() {
		if (this.canStep) this.goIndex(Math.min(this.run.trace.last, this.index + 1));
	}
	first() {
		if (this.canStep) this.goIndex(this.run.trace.first);
	}
	latest() {
		if (this.canStep) this.goIndex(this.run.trace.last);
	}

	// Step into: the next step, wherever it runs.  Step over: the next step
	// that is not deeper in calls, past the calls the step shown makes.  Step
	// out: the next step of its caller, past the rest of its call.
	into() {
		this.forward();
	}
	over() {
		this.onward((depth, shown) => depth <= shown);
	}
	out() {
		this.onward((depth, shown) => depth < shown);
	}

	// On to the next kept step whose depth is `wanted(its depth, the depth
	// of the step shown)`, or the latest when none is.
	onward(wanted) {
		if (!this.canStep) return;
		const { trace } = this.run;
		const shown = trace.depth(this.index);
		for (let i = this.index + 1; i < trace.length; i++) if (wanted(trace.depth(i), shown)) return this.goIndex(i);
		this.latest();
	}

	// The line of kept step i.
	lineOf(i) {
		return this.meta?.sites[this.run.trace.site(i)]?.line;
	}

	// The previous (-1) or next (+1) step on the line of the step shown.
	sameLine(direction) {
		if (!this.canStep) return;
		const { length } = this.run.trace;
		const line = this.lineOf(this.index);
		for (let i = this.index + direction; i >= 0 && i < length; i += direction) if (this.lineOf(i) === line) return this.goIndex(i);
	}

	// Runs on to the next step on `line`; from the latest step, or when it
	// does not run again, back to its latest step before.
	toLine(line) {
		if (!this.canStep) return false;
		const { length } = this.run.trace;
		for (let i = this.index + 1; i < length; i++) if (this.lineOf(i) === line) return (this.goIndex(i), true);
		for (let i = this.index; i >= 0; i--) if (this.lineOf(i) === line) return (this.goIndex(i), true);
		return false;
	}
}

// The locals of the function a site is in (the metadata's `functions`;
// main's `locals` in metadata that has none).
export function frameLocals(meta, site) {
	return meta.functions?.[site?.frame]?.locals ?? meta.locals;
}

// The calls in sight at kept step `index`, innermost first: each {name,
// locals, values, before, index} with the values after the step for the
// step's own call, and as each caller's latest step left them for the
// others, back as far as the steps kept reach.
export function framesAt(trace, meta, index) {
	const step = trace.step(index);
	const site = meta.sites[step[0]];
	const locals = frameLocals(meta, site);
	const next = index < trace.last ? trace.step(index + 1) : null;
	const after = next && callOf(next) === callOf(step) ? next : step;
	const frames = [
		{
			name: meta.functions?.[site?.frame]?.name ?? 'main',
			locals,
			before: valuesOf(step, locals),
			values: valuesOf(after, locals),
			index,
		},
	];
	let depth = depthOf(step);
	for (let i = index - 1; i >= 0 && depth > 1; i--) {
		const d = trace.depth(i);
		if (d >= depth) continue;
		depth = d;
		const caller = trace.step(i);
		const callerSite = meta.sites[caller[0]];
		const callerLocals = frameLocals(meta, callerSite);
		const values = valuesOf(caller, callerLocals);
		frames.push({ name: meta.functions?.[callerSite?.frame]?.name ?? 'main', locals: callerLocals, before: values, values, index: i });
	}
	return frames;
}

// What the panes draw for the step shown: the step, the values after it,
// the counts and tests as they stood, and the output it wrote.
export function moment(run, meta, stepper) {
	const { trace } = run;
	const latest = stepper.shown === null || trace.index(stepper.shown) === trace.last;
	const index = latest ? trace.last : stepper.index;
	if (index < 0 || !meta) return { run, meta, index: -1, latest: true, lines: new Map(), tests: new Map(), frames: [] };
	const step = trace.step(index);
	const next = index < trace.last ? trace.step(index + 1) : null;
	// The counts now, unless the program ran on past the steps kept.
	const siteCounts =
		latest && trace.end === trace.total ? new Map(Object.entries(trace.counts).map(([s, n]) => [Number(s), n])) : trace.countsAt(index);
	const lines = lineCounts(meta.sites, siteCounts);
	const from = step[1];
	const to = next ? next[1] : run.state === 'exited' ? Math.max(from, run.transcript.written) : from;
	const frames = framesAt(trace, meta, index);
	return {
		run,
		meta,
		index,
		number: trace.number(index),
		total: trace.total,
		latest,
		step,
		next,
		previous: index > 0 ? trace.step(index - 1) : null,
		site: meta.sites[step[0]],
		line: meta.sites[step[0]]?.line,
		test: testOf(step),
		input: step[2],
		inputAfter: next ? next[2] : step[2],
		// The step's own function: its locals, their values before and after.
		locals: frames[0].locals,
		before: frames[0].before,
		values: frames[0].values,
		frames,
		waiting: latest && run.state === 'waiting',
		// The run crashed or was stopped during this step's statement: what
		// it did is not known, and the values are those it began with.
		cut: index === trace.last && (run.state === 'error' || run.state === 'stopped'),
		lines,
		siteCounts,
		tests: trace.testsAt(index),
		wrote: { from, to },
	};
}
