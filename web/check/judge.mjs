// The checker's own code on the page's side of Check.  check.wasm is
// exercise-check's table, verdict, comparison and report code
// (tools/exercise-check/), built for the page by the page's compiler
// (check.cpp): given a table it says what to run for each case and within
// which bounds, and given how each run went, the verdict on each case in
// the checker's words.  Both ways the data is a list of fields (check.cpp);
// each answer comes in a moment, with nothing to wait for.
import { concat, instantiate } from '../engine/wasi.mjs';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Each field its length in decimal, a newline, its bytes; a field is given
// as bytes, or as text.
function fields(list) {
	return concat(
		list.flatMap((value) => {
			const bytes = typeof value === 'string' ? encoder.encode(value) : value;
			return [encoder.encode(`${bytes.length}\n`), bytes];
		}),
	);
}

// The fields of `bytes`, each as bytes.
function readFields(bytes) {
	const list = [];
	for (let at = 0; at < bytes.length;) {
		const newline = bytes.indexOf(10, at);
		const length = Number(decoder.decode(bytes.subarray(at, newline)));
		if (newline < 0 || !Number.isSafeInteger(length) || newline + 1 + length > bytes.length)
			throw new Error('the verdicts could not be read');
		list.push(bytes.subarray(newline + 1, newline + 1 + length));
		at = newline + 1 + length;
	}
	return list;
}

// Runs check.wasm (`module`, compiled) on a request; resolves to the fields
// of its answer.
async function ask(module, request) {
	const input = fields(request);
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
	if (status !== 0) throw new Error(`the verdicts could not be made (${decoder.decode(concat(err)).trim() || `exit status ${status}`})`);
	return readFields(concat(out));
}

// What to run for each case of `table` (the table file's bytes, or its
// text): [{name, input, limits: {seconds, maxOutput, maxError}}], input as
// bytes.
export async function caseList(module, table) {
	const answer = await ask(module, ['cases', table]);
	const list = [];
	for (let i = 0; i < answer.length; i += 5) {
		const [name, input, seconds, maxOutput, maxError] = answer.slice(i, i + 5);
		const count = (bytes) => Number(decoder.decode(bytes));
		list.push({
			name: decoder.decode(name),
			input,
			limits: { seconds: count(seconds), maxOutput: count(maxOutput), maxError: count(maxError) },
		});
	}
	return list;
}

// The verdicts on `outcomes`, one for each case of `table` in order, as
// cases.mjs gives them: {closing, cases}, where `closing` is the report's
// last line and each case is {name, verdict, score, points, text}, `text`
// its lines of exercise-check --verbose's report (they end in a newline).
export async function verdicts(module, table, outcomes) {
	const request = ['verdicts', table, ...outcomes.flatMap((o) => [o.end, String(o.status), o.out, o.err])];
	const [closing, ...answer] = (await ask(module, request)).map((bytes) => decoder.decode(bytes));
	const cases = [];
	for (let i = 0; i < answer.length; i += 5) {
		const [name, verdict, score, points, text] = answer.slice(i, i + 5);
		cases.push({ name, verdict, score: Number(score), points: Number(points), text });
	}
	return { closing, cases };
}

// The whole report, as exercise-check --verbose writes it.
export function reportText({ closing, cases }) {
	return `${cases.map((c) => c.text).join('')}${closing}\n`;
}
