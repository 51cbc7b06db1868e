// Programs as a first course writes them, over the standard library
// (programs/): each compiled as the page compiles an edit, then typed at as
// a learner types, line by line, with Ctrl-D where the input ends.  For
// each: the output, byte for byte; what was on the screen each time the
// program waited, and the line it waited at; how it ended (its status, or
// the exception that ended it, in words); and what the trace holds of it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cellText, sizeText, valueText } from '../../page/format.js';
import { framesAt } from '../../page/stepper.js';
import { Trace, depthOf, valuesOf } from '../../page/trace.js';
import { lineCounts, lineOf } from '../engine/harness.mjs';
import { compileAll, compiledFile, run } from './harness.mjs';

// waits: the text of the line each wait is at (null: the program runs
// untraced) and the screen's end there, the prompt; counts: line text →
// how often it ran; functions: line text → the function its sites name
// (none for main); returned: line text → the values its returns gave.
const programs = [
	{
		file: 'greeting.cpp',
		typed: ['Ada Lovelace', '36'],
		output: 'What is your name? How old are you? Hello, Ada Lovelace! Next year you will be 37.\n',
		status: 0,
		waits: [
			['std::getline(std::cin, name);', 'What is your name? '],
			['std::cin >> age;', 'How old are you? '],
		],
		// A string is shown quoted, as the program stood at its end.
		values: { name: '"Ada Lovelace"', age: '36' },
	},
	{
		file: 'total.cpp',
		typed: ['3', '4', '5 6'],
		output: 'Type numbers, then Ctrl-D:\n4 numbers, total 18\n',
		status: 0,
		waits: [
			['while (std::cin >> number)', 'Ctrl-D:\n'],
			['while (std::cin >> number)', 'Ctrl-D:\n'],
			['while (std::cin >> number)', 'Ctrl-D:\n'],
			['while (std::cin >> number)', 'Ctrl-D:\n'],
		],
		counts: { 'while (std::cin >> number)': 5, 'total += number;': 4, 'std::cout << count': 1 },
		// Each test as it ended, though it waited for its line: the test's
		// pass and value.
		tests: {
			'while (std::cin >> number)': [
				[1, true],
				[2, true],
				[3, true],
				[4, true],
				[5, false],
			],
		},
	},
	{
		file: 'twosum.cpp',
		typed: ['3 4'],
		output: 'Two numbers: 3 + 4 = 7\n',
		status: 0,
		waits: [['if (scanf(', 'Two numbers: ']],
		counts: { 'if (scanf(': 1, 'printf("%d + %d': 1, 'printf("Those': 0 },
	},
	{
		file: 'twosum.cpp',
		typed: ['3 x'],
		output: 'Two numbers: Those were not two numbers.\n',
		status: 1,
		waits: [['if (scanf(', 'Two numbers: ']],
	},
	{
		file: 'average.cpp',
		typed: ['70 80', '95'],
		output: 'Marks (Ctrl-D to end): Average of 3: 81.67\n',
		status: 0,
		waits: [
			['while (std::cin >> mark)', 'end): '],
			['while (std::cin >> mark)', 'end): '],
			['while (std::cin >> mark)', 'end): '],
		],
	},
	{
		// Standard error is at the terminal too.
		file: 'average.cpp',
		typed: [],
		output: 'Marks (Ctrl-D to end): No marks given.\n',
		status: 1,
		waits: [['while (std::cin >> mark)', 'end): ']],
	},
	{
		file: 'number.cpp',
		typed: ['21'],
		output: 'A number: 21 doubled is 42\n',
		status: 0,
		waits: [['std::getline(std::cin, text);', 'A number: ']],
		counts: { 'try {': 1, 'int n = std::stoi(text);': 1, 'doubled is': 1, 'catch (const std::invalid_argument &)': 0 },
	},
	{
		// std::stoi's exception, thrown by the library, caught by the program.
		file: 'number.cpp',
		typed: ['many'],
		output: 'A number: "many" is not a number\n',
		status: 0,
		waits: [['std::getline(std::cin, text);', 'A number: ']],
		counts: { 'try {': 1, 'doubled is': 0, 'catch (const std::invalid_argument &)': 1, 'is not a number': 1 },
	},
	{
		file: 'number.cpp',
		typed: ['99999999999'],
		output: 'A number: 99999999999 is too large\n',
		status: 0,
		waits: [['std::getline(std::cin, text);', 'A number: ']],
		counts: { 'catch (const std::invalid_argument &)': 0, 'catch (const std::out_of_range &)': 1, 'is too large': 1 },
	},
	{
		file: 'month.cpp',
		typed: ['3'],
		output: 'Month (1-12): March\n',
		status: 0,
		waits: [['std::cin >> month;', 'Month (1-12): ']],
	},
	{
		// .at() past the end, and nothing catches it: the run ends in words.
		file: 'month.cpp',
		typed: ['13'],
		output: 'Month (1-12): ',
		error: { fault: 'exception', message: 'std::out_of_range: array::at' },
		waits: [['std::cin >> month;', 'Month (1-12): ']],
	},
	{
		file: 'withdraw.cpp',
		typed: ['30'],
		output: 'Amount: Left: 70\n',
		status: 0,
		waits: [['std::cin >> amount;', 'Amount: ']],
		counts: { 'if (amount > balance)': 1, 'throw "not enough': 0, 'return balance - amount;': 1 },
	},
	{
		file: 'withdraw.cpp',
		typed: ['150'],
		output: 'Amount: ',
		error: { fault: 'exception', message: 'const char *: not enough money' },
		waits: [['std::cin >> amount;', 'Amount: ']],
	},
	{
		file: 'words.cpp',
		typed: ['the cat and', 'the dog'],
		output: 'and 1\ncat 1\ndog 1\nthe 2\n',
		status: 0,
		waits: [
			['while (std::cin >> word)', ''],
			['while (std::cin >> word)', ''],
			['while (std::cin >> word)', ''],
		],
		// Each word's pass, and the last check that finds none left.
		counts: { 'for (const auto &[text, count] : counts)': 5, "std::cout << text << ' '": 4 },
	},
	{
		file: 'roots.cpp',
		typed: ['1 -3 2'],
		output: 'a b c: 2 1\n',
		status: 0,
		waits: [['std::cin >> a >> b >> c;', 'a b c: ']],
	},
	{
		file: 'roots.cpp',
		typed: ['1 0 1'],
		output: 'a b c: no real roots\n',
		status: 0,
		waits: [['std::cin >> a >> b >> c;', 'a b c: ']],
	},
	{
		file: 'factorial.cpp',
		typed: ['5'],
		output: 'n: 5! = 120\n',
		status: 0,
		waits: [['std::cin >> n;', 'n: ']],
		// A function's lines count as main's do, each call of it.
		counts: { 'int result = factorial(n);': 1, 'if (n <= 1)': 5, 'return 1;': 1, 'return n * factorial(n - 1);': 4 },
		functions: { 'if (n <= 1)': 'factorial', 'std::cin >> n;': undefined },
		// What each call returned, in the order the calls began.
		returned: { 'return n * factorial(n - 1);': [120, 24, 6, 2], 'return 1;': [1] },
		// At the deepest call, every call in sight, innermost first.
		deepest: [
			'factorial(n = 1), called from factorial',
			'factorial(n = 2), called from factorial',
			'factorial(n = 3), called from factorial',
			'factorial(n = 4), called from factorial',
			'factorial(n = 5), called from main',
			'main: n = 5, result = —',
		],
	},
	{
		file: 'sorted.cpp',
		typed: ['5 3 9', '1'],
		output: '1 3 5 9\nlargest 9\n',
		status: 0,
		waits: [
			['while (std::cin >> n)', ''],
			['while (std::cin >> n)', ''],
			['while (std::cin >> n)', ''],
		],
	},
	{
		// The console and std::string in one program.
		file: 'stars.cpp',
		typed: ['5'],
		output: 'How many stars? *****\n',
		status: 0,
		waits: [['read_integer(n);', 'How many stars? ']],
		counts: { 'row += ': 5 },
	},
	{
		file: 'values.cpp',
		typed: [],
		output: 'Ada "the first"-785\n',
		status: 0,
		waits: [],
		// Each as the values table shows it: a floating value as the shortest
		// text that reads back to it, a float's to that float; a container
		// with its size, and its first ten elements until the rest is asked
		// for; a pointer by what it points to, a reference by its value.
		values: {
			whole: '-7',
			count: '4000000000',
			big: '9000000000',
			sum: '0.30000000000000004',
			third: '0.33333334',
			letter: "'A' (65)",
			ready: 'true',
			colour: 'green',
			name: '"Ada \\"the first\\""',
			marks: '{70, 85, 90} (3 elements)',
			ok: "{'o', 'k'} (2 elements)",
			squares: '{1, 4, 9, 16, 25, 36, 49, 64, 81, 100, … 2 more} (12 elements)',
			ages: '{"ann": 31, "bob": 42} (2 elements)',
			where: '{x: 3, y: 2.5}',
			second: '→ 85',
			alias: '-7',
		},
	},
	// Faults, each at its line in words with the values involved.
	{
		file: 'fault_index.cpp',
		typed: ['5'],
		output: 'Which element? ',
		error: { fault: 'index', message: 'index 5 is outside a, which has 3 elements: a[0] to a[2]' },
		faultAt: 'std::cout << "a["',
		waits: [['std::cin >> i;', 'Which element? ']],
	},
	{
		file: 'fault_index.cpp',
		typed: ['-1'],
		output: 'Which element? ',
		error: { fault: 'index', message: 'index -1 is outside a, which has 3 elements: a[0] to a[2]' },
		faultAt: 'std::cout << "a["',
		waits: [['std::cin >> i;', 'Which element? ']],
	},
	{
		file: 'fault_index.cpp',
		typed: ['2'],
		output: 'Which element? a[2] is 3\n',
		status: 0,
		waits: [['std::cin >> i;', 'Which element? ']],
	},
	{
		file: 'fault_vector.cpp',
		typed: [],
		output: '',
		error: { fault: 'index', message: 'index 3 is outside marks, which has 3 elements: marks[0] to marks[2]' },
		faultAt: 'total += marks[i];',
		waits: [],
		counts: { 'total += marks[i];': 4 },
	},
	{
		file: 'fault_array.cpp',
		typed: ['12'],
		output: 'Month (1-12): ',
		error: { fault: 'index', message: 'index 12 is outside days, which has 12 elements: days[0] to days[11]' },
		faultAt: 'std::cout << days[month]',
		waits: [['std::cin >> month;', 'Month (1-12): ']],
	},
	{
		// A string's character one past its last may be read (it is '\0'); two past may not.
		file: 'fault_string.cpp',
		typed: ['cat'],
		output: 'A word: ',
		error: { fault: 'index', message: 'index 4 is outside word, which has 3 characters: word[0] to word[2]' },
		faultAt: 'std::cout << word[i];',
		waits: [['std::cin >> word;', 'A word: ']],
	},
	{
		file: 'fault_overflow.cpp',
		typed: [],
		output: Array.from({ length: 31 }, (_, i) => `${2 ** i}\n`).join(''),
		error: { fault: 'overflow', message: '1073741824 * 2 does not fit in int' },
		faultAt: 'power = power * 2;',
		waits: [],
	},
	{
		file: 'fault_divide.cpp',
		typed: ['7 0'],
		output: 'Two numbers: ',
		error: { fault: 'division', message: '7 / 0 divides by zero' },
		faultAt: 'a / b',
		waits: [['std::cin >> a >> b;', 'Two numbers: ']],
	},
	{
		file: 'fault_divide.cpp',
		typed: ['-2147483648 -1'],
		output: 'Two numbers: ',
		error: { fault: 'overflow', message: '-2147483648 / -1 does not fit in int' },
		faultAt: 'a / b',
		waits: [['std::cin >> a >> b;', 'Two numbers: ']],
	},
	{
		file: 'fault_divide.cpp',
		typed: ['7 2'],
		output: 'Two numbers: 7 / 2 = 3\n7 % 2 = 1\n',
		status: 0,
		waits: [['std::cin >> a >> b;', 'Two numbers: ']],
	},
	{
		file: 'fault_uninit.cpp',
		typed: ['3'],
		output: 'Numbers, then Ctrl-D: ',
		error: { fault: 'uninitialised', message: 'total is read before it was given a value' },
		faultAt: 'total += number;',
		waits: [['while (std::cin >> number)', 'Ctrl-D: ']],
	},
	{
		// The line of the call that went too deep; the program's stack in
		// memory ran low before the count of calls did.
		file: 'fault_recursion.cpp',
		typed: ['5'],
		output: 'Count down from: ',
		error: { fault: 'stack', message: 'the stack is too deep: 3583 calls were running at once, the last of them to countdown' },
		faultAt: 'countdown(n - 2);',
		waits: [['std::cin >> from;', 'Count down from: ']],
	},
];

const compiled = compileAll([...new Set(programs.map((program) => program.file))]);
const compile = (file) => compiledFile(compiled, file);

for (const program of programs) {
	test(`${program.file}, typed ${JSON.stringify(program.typed)}`, async () => {
		const built = await compile(program.file);
		if (program.untraced) assert.match(built.untraced?.message ?? '', program.untraced);
		else assert.equal(built.untraced, null);
		for (const note of program.notes ?? [])
			assert.ok(
				built.notes.some((n) => note.test(n.message)),
				`a note ${note}`,
			);
		const ran = await run(built, program.typed);
		assert.equal(ran.output, program.output);
		if ('error' in program) assert.deepEqual(ran.error, program.error);
		else assert.equal(ran.status, program.status, ran.error?.message);
		if (program.faultAt) {
			// The run stops at the fault's line, with the step it was in shown last.
			const line = lineOf(built.source, program.faultAt);
			assert.equal(ran.faultLine, line, 'the line of the fault');
			assert.equal(built.meta.sites[ran.steps[ran.steps.length - 1][0]].line, line, 'the line of the last step');
		}
		assert.equal(ran.waits.length, program.waits.length, 'the number of waits');
		program.waits.forEach(([text, prompt], i) => {
			assert.equal(ran.waits[i].line, text === null ? null : lineOf(built.source, text), `the line of wait ${i + 1}`);
			assert.ok(ran.waits[i].screen.endsWith(prompt), `the screen at wait ${i + 1}: ${JSON.stringify(ran.waits[i].screen)}`);
		});
		for (const [text, name] of Object.entries(program.functions ?? {}))
			assert.equal(built.meta.sites.find((site) => site.line === lineOf(built.source, text))?.function, name, text);
		for (const [text, values] of Object.entries(program.returned ?? {})) {
			const line = lineOf(built.source, text);
			const returns = ran.steps.filter((step) => built.meta.sites[step[0]].line === line);
			assert.deepEqual(
				returns.map((step) => step[6]?.parts[0]?.operands[0]),
				values,
				text,
			);
		}
		for (const [text, tests] of Object.entries(program.tests ?? {})) {
			const line = lineOf(built.source, text);
			const made = ran.steps.filter((step) => built.meta.sites[step[0]].line === line).map((step) => [step[6]?.pass, step[6]?.value]);
			assert.deepEqual(made, tests, text);
		}
		// Main's values at its last step, as the values table shows them.
		if (program.values) {
			const last = ran.steps.at(-1);
			const shown = valuesOf(last, built.meta.locals).map((value, i) => {
				const local = built.meta.locals[i];
				const size = local.kind === 'value' ? sizeText(value) : '';
				return [local.name, `${cellText(local.kind, value, built.meta.types)}${size ? ` (${size})` : ''}`];
			});
			assert.deepEqual(Object.fromEntries(shown.filter(([name]) => name in program.values)), program.values);
		}
		// The calls in sight at the deepest step: each function with its
		// parameters, and main's locals.
		if (program.deepest) {
			const trace = new Trace();
			for (const message of ran.traces) trace.add(message);
			const deepest = ran.steps.reduce((best, step, i) => (depthOf(step) > depthOf(ran.steps[best]) ? i : best), 0);
			const said = framesAt(trace, built.meta, deepest).map((frame, i, frames) => {
				const values = frame.locals.map((local, j) => `${local.name} = ${valueText(local.kind, frame.values[j], built.meta.types)}`);
				if (frame.name === 'main') return `main: ${values.join(', ')}`;
				const parameters = values.filter((_, j) => frame.locals[j].parameter);
				return `${frame.name}(${parameters.join(', ')}), called from ${frames[i + 1]?.name}`;
			});
			assert.deepEqual(said, program.deepest);
		}
		const lines = lineCounts(built.meta, ran.counts);
		for (const [text, count] of Object.entries(program.counts ?? {})) assert.equal(lines[lineOf(built.source, text)] ?? 0, count, text);
	});
}
