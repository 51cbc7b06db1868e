// The checker's verdicts on runs made in the page.  check.wasm is
// exercise-check's own verdict, comparison and report code
// (tools/exercise-check/), built for the page by the page's compiler
// (build.mjs, check.cpp): given a table and how each of its cases ran, it
// writes the report that exercise-check --verbose writes.  It runs here in
// a moment, with nothing to wait for.
import { concat, instantiate } from '../engine/wasi.mjs';

const encoder = new TextEncoder();

// check.cpp's fields: each its length in decimal, a newline, its bytes.
// A field is given as bytes, or as text.
function fields(list) {
	const parts = list.flatMap((value) => {
		const bytes = typeof value === 'string' ? encoder.encode(value) : value;
		return [encoder.encode(`${bytes.length}\n`), bytes];
	});
	return concat(parts);
}

// `table`: the table file's bytes (or its text); `outcomes`: one for each of its cases,
// in order, as cases.mjs gives them.
export function request(table, outcomes) {
	return fields([
		table,
		...outcomes.flatMap((o) => [o.end, String(o.status), String(o.seconds), String(o.maxOutput), String(o.maxError), o.out, o.err]),
	]);
}

// Resolves to the report's text.  `module`: check.wasm compiled.
export async function judge(module, table, outcomes) {
	const input = request(table, outcomes);
	let given = 0;
	const out = [];
	const err = [];
	const engine = {
		input(heap, at, capacity) {
			const n = Math.min(capacity, input.length - given);
			heap.set(input.subarray(given, given + n), at);
			given += n;
			return n;
		},
		output(bytes) {
			out.push(bytes);
			return 0;
		},
		errorOutput(bytes) {
			err.push(bytes);
		},
		tick() {},
	};
	const running = await instantiate(module, engine, 'direct');
	const status = await running.ccall('main');
	const text = (chunks) => new TextDecoder().decode(concat(chunks));
	if (status !== 0) throw new Error(`the verdicts could not be made (${text(err).trim() || `exit status ${status}`})`);
	return text(out);
}

// The report in its parts: `cases`, one text for each case in the table's
// order (its first line, "pass  NAME", "FAIL  NAME: ..." or "----  NAME:
// ...", and the indented lines under it), and `closing`, its last line
// ("14 passed, 0 failed").
export function reportParts(report) {
	const lines = report.replace(/\n$/, '').split('\n');
	const closing = lines.pop();
	const cases = [];
	for (const line of lines) {
		if (line.startsWith(' ') && cases.length > 0) cases[cases.length - 1].text += `\n${line}`;
		else cases.push({ passed: line.startsWith('pass  '), text: line });
	}
	return { cases, closing };
}
