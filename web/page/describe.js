// The step shown in one plain sentence, made from its statement (the
// metadata of its site) and its values: what a learner would say the line
// did. Values are those after the step, as everywhere on the page.
import { charLiteral, floatingText, ordinal, quotedBytes, valueText } from './format.js';
import { MEMORY_WORDS } from '../engine/memory.mjs';

const READ_WORDS = {
	read_integer: 'the next number',
	read_character: 'the next character after any blanks',
	read_raw_character: 'the next character, whatever it is',
};
const WRITES = new Set(['write_text', 'write_integer', 'write_floating', 'write_character']);
// What each comparison says of its operands when it holds, and when not.
const PHRASES = {
	'==': ['is', 'is not'],
	'!=': ['is not', 'is'],
	'<': ['is less than', 'is not less than'],
	'<=': ['is at most', 'is more than'],
	'>': ['is more than', 'is not more than'],
	'>=': ['is at least', 'is less than'],
};
const INPUT_STATES = ['good', 'ended', 'failed'];

// An operand as the sentence names it: a literal by its text, anything else
// by its value.
function operandText(operand, value, types) {
	if (operand.literal) return operand.text;
	return operand.kind === 'char' ? charLiteral(value) : valueText(operand.kind, value, types);
}

// A test that assigns (`if (second = 0)`, often meant as ==): its name and
// what it stores.
const ASSIGNMENT = /^\s*\(?\s*([A-Za-z_]\w*)\s*=(?!=)\s*(.*?)\s*\)?\s*$/s;

// One part of a test, said: "'c' is not 's'", or "left is true".
export function partWords(part, recorded, types = []) {
	if (!recorded) return `${part.text} is not evaluated`;
	const [left, right] = part.operands ?? [];
	if (part.operator && left && right) {
		const [yes, no] = PHRASES[part.operator];
		return `${operandText(left, recorded.operands[0], types)} ${recorded.value ? yes : no} ${operandText(right, recorded.operands[1], types)}`;
	}
	const assigned = part.operator ? null : ASSIGNMENT.exec(part.text);
	if (assigned) return `${part.text} stored ${assigned[2]} in ${assigned[1]}, which reads as ${recorded.value}`;
	return `${part.text} is ${recorded.value}`;
}

// Each part, short: "70 >= 60 true", "attempt == 1 not evaluated".
export function partShort(part, recorded, types = []) {
	if (!recorded) return `${part.text}: not evaluated`;
	const [left, right] = part.operands ?? [];
	if (part.operator && left && right)
		return `${operandText(left, recorded.operands[0], types)} ${part.operator} ${operandText(right, recorded.operands[1], types)}: ${recorded.value}`;
	return `${part.text}: ${recorded.value}`;
}

function partsWords(condition, test, types) {
	return condition.parts.map((part, i) => partWords(part, test.parts[i], types)).join(', ');
}

// `rebound`: locals the next step gives a value of its own (a range-for's
// element), which the statement did not set.
// A value of any type comes anew with each step, so values are told apart
// as they read.
function changes(locals, before, after, types, rebound = []) {
	const said = [];
	locals.forEach((local, i) => {
		if (after[i] === null || rebound.includes(i)) return;
		const now = valueText(local.kind, after[i], types);
		if (before[i] === null || valueText(local.kind, before[i], types) !== now) said.push(`${local.name} to ${now}`);
	});
	return said;
}

// The value a function returned, from the two words its return step's
// record holds (trace.h, returned), by the kind of its type.
export function returnedText(kind, [low, high]) {
	const bits = (BigInt(high >>> 0) << 32n) | BigInt(low >>> 0);
	switch (kind) {
		case 'uint32':
			return String(low >>> 0);
		case 'int64':
			return String(BigInt.asIntN(64, bits));
		case 'uint64':
			return String(bits);
		case 'double': {
			const view = new DataView(new ArrayBuffer(8));
			view.setBigUint64(0, bits, true);
			return floatingText(view.getFloat64(0, true));
		}
		default:
			return valueText(kind, low);
	}
}

// What the locals a statement declares hold, where the page shows it:
// "mark is 72".
function held(declares, locals, values, types) {
	return declares
		.filter((i) => values[i]?.type !== 'opaque')
		.map((i) => `${locals[i].name} is ${valueText(locals[i].kind, values[i], types)}`);
}

function argument(text) {
	return /\((.*)\)$/s.exec(text)?.[1] ?? '';
}

// A fault of the program's own (engine/worker.js, faultOf), in words.
const FAULT_WORDS = {
	division: 'a division by zero',
	overflow: 'a division whose result does not fit in its type (the smallest integer divided by -1)',
	memory: "an address outside the program's memory",
	stack: 'a call stack too deep (calls that go on calling)',
	abort: 'an abort (the program stopped itself, as abort() does)',
	'memory-limit': MEMORY_WORDS,
};

// What a step's site is, said as the object of a sentence.
function statementOf(site) {
	if (site.kind === 'end') return 'the end of main';
	if (site.kind === 'case' || site.kind === 'default') return site.label;
	if (site.condition) return site.condition.text ? `the test ${site.condition.text}` : 'the blank test';
	return site.text;
}

// The latest step of a run that crashed or was stopped during it.
function cutShort({ site, meta, run, values, locals }) {
	if (run.state === 'stopped') {
		if (run.stoppedWaiting && site.call in READ_WORDS && site.target !== null && site.target !== undefined) {
			const local = locals[site.target];
			return `Stopped (Ctrl-C) while ${site.text} waited for input: ${local.name} is still ${valueText(local.kind, values[site.target], meta.types)}`;
		}
		return `Stopped (Ctrl-C) ${run.stoppedWaiting ? 'while the program waited for input, at' : 'during'} ${statementOf(site)}`;
	}
	if (run.fault === 'exception') return `Crashed during ${statementOf(site)}: an exception that no catch took (${run.error})`;
	// A fault the program's checks found says itself, with its values.
	if (run.faultSaid) return `Crashed during ${statementOf(site)}: ${run.error}`;
	return `Crashed during ${statementOf(site)}: ${FAULT_WORDS[run.fault] ?? `an error (${run.error})`}`;
}

// moment: from stepper.js; bytes(from, to): the output bytes, or null.
export function describe(moment, bytes) {
	const said = sentence(moment, bytes);
	// The first statement under a label, reached from the statements above
	// it rather than by the switch's jump.
	const { site, meta, previous } = moment;
	if (said && !moment.cut && site?.labelled && previous && !site.labelled.includes(previous[0])) {
		const label = meta.sites[site.labelled.at(-1)].label;
		return `Fell through into ${label} from the statements above it (no break): ${said[0].toLowerCase()}${said.slice(1)}`;
	}
	return said;
}

function sentence(moment, bytes) {
	const { site, meta, test, values, before, run, locals } = moment;
	const types = meta.types;
	if (!site) return '';
	if (moment.cut) return cutShort(moment);
	if (site.choice && test) {
		const { condition: chosen, then, otherwise } = site.choice;
		const said = describe({ ...moment, test: undefined }, bytes);
		return `${said}; ${chosen.text}: ${partsWords(chosen, test)}, so the conditional chose ${test.value ? then : otherwise}`;
	}
	const condition = site.condition;
	switch (site.kind) {
		case 'declaration': {
			const declared = site.declares.map((i) => `${locals[i].name} (${locals[i].type}) as ${valueText(locals[i].kind, values[i], types)}`);
			return declared.length ? `Declared ${declared.join(' and ')}` : `Declared: ${site.text}`;
		}
		case 'if':
		case 'else if': {
			if (!test) return `Tests ${condition.text}`;
			const then = test.value
				? 'its block runs'
				: ({ 'else if': 'the next else if is tested', else: 'the else block runs' }[site.otherwise] ?? 'its block is skipped');
			return `Tested ${condition.text}: ${partsWords(condition, test, types)}, so the test is ${test.value} and ${then}`;
		}
		case 'for':
		case 'while':
		case 'do while': {
			if (!test) return `Tests ${condition.text || 'the blank test'}`;
			const when = site.kind === 'do while' ? `after pass ${test.pass}` : `for the ${ordinal(test.pass)} time`;
			const pass = site.kind === 'do while' ? test.pass + 1 : test.pass;
			const then = test.value ? `pass ${pass} runs` : 'the loop ends';
			if (!condition.text) return `Tested the blank test of the for ${when}: it is always true, so ${then}`;
			return `Tested ${condition.text} ${when}: ${partsWords(condition, test, types)}, so the test is ${test.value} and ${then}`;
		}
		case 'for range': {
			if (!test) return `Takes the next element of ${site.range}`;
			if (!test.value && test.pass === 1) return `Found no element in ${site.range}, so the loop ends without a pass`;
			if (!test.value)
				return `Found no element of ${site.range} left after ${test.pass - 1 === 1 ? '1 pass' : `${test.pass - 1} passes`}, so the loop ends`;
			// The element as this pass took it, before its body changes it.
			const element = held(site.declares, locals, before, types);
			return `Took the ${ordinal(test.pass)} element of ${site.range}${element.length ? `: ${element.join(' and ')}` : ''}, and pass ${test.pass} runs`;
		}
		case 'switch': {
			const value = test?.parts[0]?.operands[0];
			const shown =
				value === undefined ? '' : `, which is ${condition.kind === 'char' ? charLiteral(value) : valueText(condition.kind, value)}`;
			const next = moment.next && meta.sites[moment.next[0]];
			const chosen =
				next?.switch === meta.sites.indexOf(site)
					? `the switch jumps to ${next.label}`
					: moment.next
						? 'no label matches, so the switch is passed over'
						: 'the switch jumps to the label that matches';
			return `Chose by ${condition.text}${shown}: ${chosen}`;
		}
		case 'case':
			return `${site.label}: the label chosen; the statements under it run`;
		case 'default':
			return 'default: no case matched; the statements under it run';
		case 'try':
			return 'Entered the try block: an exception thrown in it goes to the first of its catches that takes it';
		case 'catch': {
			const caught = held(site.declares, locals, before, types);
			const what = site.caught === null ? ', whatever its type' : '';
			return `${site.text} took the exception thrown${what}${caught.length ? `: ${caught.join(' and ')}` : ''}; its block runs`;
		}
		case 'throw':
			return site.text === 'throw'
				? 'throw: the exception being handled is thrown again, to the catch outside that takes it'
				: `${site.text}: the exception is thrown, and the run goes on at the first catch outside that takes it`;
		case 'break':
			return `break: leaves the ${site.leaves ?? 'statement'}`;
		case 'continue':
			return "continue: goes on to the loop's next test";
		case 'return':
			if (site.function) {
				const operands = test?.parts[0]?.operands;
				if (operands === undefined || !site.returns) return `${site.text}: ${site.function} returns to where it was called`;
				return `${site.text}: ${site.function} returned ${returnedText(site.returns, operands)}`;
			}
			return `${site.text}: main returns${run.state === 'exited' ? `, and the run ends with exit status ${run.status}` : ''}`;
		case 'end':
			return `Reached the end of main${run.state === 'exited' ? `: the run ends with exit status ${run.status}` : ''}`;
	}
	// A statement.
	const call = site.call;
	if (call in READ_WORDS) {
		const target = site.target ?? null;
		const name = target === null ? 'its target' : locals[target].name;
		if (moment.waiting) return `Waiting for input: ${site.text} reads ${READ_WORDS[call]} into ${name}`;
		const kind = target === null ? 'int32' : locals[target].kind;
		const value = target === null ? '' : valueText(kind, values[target], types);
		const was = INPUT_STATES[moment.input];
		const now = INPUT_STATES[moment.inputAfter];
		if (was !== 'good') return `${site.text} did nothing: the input had ${was}${target === null ? '' : `, so ${name} is still ${value}`}`;
		if (now === 'failed')
			return call === 'read_integer'
				? `${site.text} found no number: the input has failed, and ${name} is ${value}`
				: `${site.text} found the input ended: ${name} is ${value}`;
		return `Read ${value} into ${name}${now === 'ended' ? ', and met the end of the input' : ''}`;
	}
	const wrote = moment.wrote.to > moment.wrote.from ? bytes(moment.wrote.from, moment.wrote.to) : new Uint8Array();
	const written = wrote === null ? 'output that never reached the screen (the run was stopped first)' : quotedBytes(wrote);
	if (WRITES.has(call)) return `Wrote ${written}`;
	if (call === 'line_end') return `Ended the line: wrote ${written} and sent the output to the screen`;
	if (call === 'bare_newline') return `Wrote ${written}; the output waits in the buffer`;
	if (call === 'set_field_width') return `Set the width of the next item written to ${argument(site.text)}`;
	if (call === 'end_now') return `Ended the run at once with exit status ${argument(site.text)}`;
	const following = moment.next && meta.sites[moment.next[0]];
	const changed = changes(locals, before, values, types, following?.kind === 'for range' ? following.declares : []);
	if (changed.length) return `Set ${changed.join(' and ')}`;
	return `Ran ${site.text}`;
}
