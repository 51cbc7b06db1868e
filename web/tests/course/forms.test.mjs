// Every statement form a first course uses, traced (programs/forms_*.cpp):
// each program compiled as the page compiles an edit and typed at as a
// learner types.  For each: its output and how it ended; that nothing of it
// runs untraced; how often each line ran; the kinds of the sites on a line
// and the function they are in; what a function's returns gave; and the
// sentence each step of a line says, in order, as the page says it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { describe as say } from '../../page/describe.js';
import { Stepper, moment } from '../../page/stepper.js';
import { Trace, testOf, valuesOf } from '../../page/trace.js';
import { lineCounts, lineOf } from '../engine/harness.mjs';
import { compileAll, compiledFile, run } from './harness.mjs';

// counts: line text → how often it ran; kinds: line text → the kinds of
// its sites, in order; functions: line text → the function of its first
// site (undefined: main); lambdas: line text → the name of a lambda on it,
// but for the line's number; returned: line text → what its returns gave,
// in order; words: line text → the sentence of each of its steps, in order;
// untraced: [line text, note] for each function that is not traced (none
// unless given).
const programs = [
	{
		file: 'forms_range.cpp',
		typed: ['Hello'],
		output: 'Total 330, 3 passed\nFirst above 80: 90\nA word: 2 vowels\n',
		status: 0,
		counts: {
			// Each pass, and the last check that finds no element left.
			'for (int mark : marks) {': 6,
			'total += mark;': 5,
			'continue;': 2,
			'passed++;': 3,
			// Left by a break: no last check.
			'for (int mark : marks)#2': 3,
			'break;': 1,
			'for (int mark : none)': 1,
			"std::cout << mark << '\\n';": 0,
			'for (char letter : word)': 6,
			'vowels++;': 2,
		},
		kinds: { 'for (int mark : marks) {': ['for range'], 'continue;': ['continue'], 'break;': ['break'] },
		words: {
			'for (int mark : marks) {': [
				'Took the 1st element of marks: mark is 72, and pass 1 runs',
				'Took the 2nd element of marks: mark is 45, and pass 2 runs',
				'Took the 3rd element of marks: mark is 90, and pass 3 runs',
				'Took the 4th element of marks: mark is 38, and pass 4 runs',
				'Took the 5th element of marks: mark is 85, and pass 5 runs',
				'Found no element of marks left after 5 passes, so the loop ends',
			],
			// The element the next pass takes is not the statement's doing.
			'passed++;': ['Set passed to 1', 'Set passed to 2', 'Set passed to 3'],
			'for (int mark : marks)#2': [
				'Took the 1st element of marks: mark is 72, and pass 1 runs',
				'Took the 2nd element of marks: mark is 45, and pass 2 runs',
				'Took the 3rd element of marks: mark is 90, and pass 3 runs',
			],
			'break;': ['break: leaves the loop'],
			'for (int mark : none)': ['Found no element in none, so the loop ends without a pass'],
			'for (char letter : word)': [
				"Took the 1st element of word: letter is 'H', and pass 1 runs",
				"Took the 2nd element of word: letter is 'e', and pass 2 runs",
				"Took the 3rd element of word: letter is 'l', and pass 3 runs",
				"Took the 4th element of word: letter is 'l', and pass 4 runs",
				"Took the 5th element of word: letter is 'o', and pass 5 runs",
				'Found no element of word left after 5 passes, so the loop ends',
			],
		},
	},
	{
		// Each catch in turn, and the throw of a function of the program's.
		file: 'forms_try.cpp',
		typed: ['old', '200', '41'],
		output: 'Age: That is not a number.\nAge: Out of range: not an age a person can be\nAge: Next year you will be 42.\n',
		status: 0,
		counts: {
			'try {': 3,
			'age = checked(std::stoi(line));': 3,
			'catch (const std::invalid_argument &)': 1,
			'That is not a number': 1,
			'catch (const std::out_of_range &error)': 1,
			'error.what()': 1,
			'throw std::out_of_range': 1,
			'return age;': 1,
		},
		kinds: {
			'try {': ['try'],
			'catch (const std::invalid_argument &)': ['catch'],
			'throw std::out_of_range': ['throw'],
		},
		functions: { 'throw std::out_of_range': 'checked', 'try {': undefined },
		returned: { 'return age;': [41] },
		words: {
			'try {': Array(3).fill('Entered the try block: an exception thrown in it goes to the first of its catches that takes it'),
			'catch (const std::invalid_argument &)': ['catch (const std::invalid_argument &) took the exception thrown; its block runs'],
			'catch (const std::out_of_range &error)': ['catch (const std::out_of_range &error) took the exception thrown; its block runs'],
			'throw std::out_of_range': [
				'throw std::out_of_range("not an age a person can be"): the exception is thrown, and the run goes on at the first catch outside that takes it',
			],
		},
	},
	{
		// The exception caught is a local of the handler, in sight there.
		file: 'forms_divide.cpp',
		typed: ['7 0'],
		output: 'Two numbers: Cannot divide by zero (error 22)\n',
		status: 1,
		counts: { 'try {': 1, 'throw 22;': 1, 'return a / b;': 0, '" / "': 0, 'catch (int code)': 1, 'return 1;': 1, 'return 0;': 0 },
		words: {
			'throw 22;': ['throw 22: the exception is thrown, and the run goes on at the first catch outside that takes it'],
			'catch (int code)': ['catch (int code) took the exception thrown: code is 22; its block runs'],
		},
	},
	{
		file: 'forms_divide.cpp',
		typed: ['7 2'],
		output: 'Two numbers: 7 / 2 = 3\n',
		status: 0,
		counts: { 'try {': 1, 'throw 22;': 0, 'return a / b;': 1, '" / "': 1, 'catch (int code)': 0, 'return 0;': 1 },
		returned: { 'return a / b;': [3] },
	},
	{
		// if and switch with a statement first; if and while that declare.
		file: 'forms_init.cpp',
		typed: ['apple bread', 'tea milk'],
		output: 'apple: 30\nbread: 120\ntea: not sold here\nmilk: 90\n2 coins\nand 40 cents\n2...\n1...\n',
		status: 0,
		counts: {
			'if (auto found = prices.find(item); found != prices.end())': 4,
			'total += found->second;': 3,
			'not sold here': 1,
			'switch (int coins = total / 100; coins)': 1,
			'case 0:': 0,
			'default:': 1,
			'std::cout << coins': 1,
			'if (int cents = total % 100)': 1,
			'std::cout << "and "': 1,
			'while (int now = left--)': 3,
			'std::cout << now': 2,
		},
		kinds: {
			'if (auto found': ['if'],
			'switch (int coins': ['switch'],
			'if (int cents': ['if'],
			'while (int now': ['while'],
		},
		words: {
			'switch (int coins = total / 100; coins)': ['Chose by coins, which is 2: the switch jumps to default'],
			'if (int cents = total % 100)': ['Tested int cents = total % 100: total % 100 is true, so the test is true and its block runs'],
			'while (int now = left--)': [
				'Tested int now = left-- for the 1st time: left-- is true, so the test is true and pass 1 runs',
				'Tested int now = left-- for the 2nd time: left-- is true, so the test is true and pass 2 runs',
				'Tested int now = left-- for the 3rd time: left-- is false, so the test is false and the loop ends',
			],
		},
	},
	{
		// Member functions, in the class and out of it, light as functions do.
		file: 'forms_class.cpp',
		typed: [],
		output: 'Opened with 100\nNot enough money\nBalance: 120\nSteps from the origin: 7\n',
		status: 0,
		counts: {
			'std::cout << "Opened with "': 1,
			'void deposit(int amount)': 1,
			'if (amount > balance)': 2,
			'return false;': 1,
			'balance -= amount;': 1,
			'return true;': 1,
			'int current() const': 1,
			'int distance() const': 1,
		},
		functions: {
			'std::cout << "Opened with "': 'Account::Account',
			'void deposit(int amount)': 'Account::deposit',
			'if (amount > balance)': 'Account::withdraw',
			'int current() const': 'Account::current',
			'int distance() const': 'Point::distance',
			'account.deposit(50);': undefined,
		},
		returned: { 'return false;': [0], 'return true;': [1], 'int current() const': [120], 'int distance() const': [7] },
		words: { 'return false;': ['return false: Account::withdraw returned false'] },
	},
	{
		// A lambda is a function of its own, named by the variable it is
		// given to, or by its line.
		file: 'forms_lambda.cpp',
		typed: [],
		output: 'Ada is the shortest; 2 are short\n49\n',
		status: 0,
		counts: {
			'return static_cast<int>(name.size()) <= limit;': 4,
			'for (const std::string &name : names)': 5,
			'count++;': 2,
			'auto square = ': 1,
		},
		kinds: { 'auto square = ': ['declaration', 'return'] },
		functions: {
			'return static_cast<int>(name.size()) <= limit;': 'isShort',
			'std::sort(': undefined,
		},
		lambdas: { 'std::sort(': 'lambda at line ' },
		returned: { 'return static_cast<int>(name.size()) <= limit;': [1, 1, 0, 0], 'auto square = ': [49] },
		words: {
			'return static_cast<int>(name.size()) <= limit;': [
				'return static_cast<int>(name.size()) <= limit: isShort returned true',
				'return static_cast<int>(name.size()) <= limit: isShort returned true',
				'return static_cast<int>(name.size()) <= limit: isShort returned false',
				'return static_cast<int>(name.size()) <= limit: isShort returned false',
			],
		},
	},
	{
		// do, for with a blank test, break and continue, and the
		// conditional operator's choice.
		file: 'forms_loops.cpp',
		typed: ['0', '7'],
		output:
			'A number from 1 to 10: A number from 1 to 10: 7 x 1 = 7\n7 x 3 = 21 (large)\n7 x 5 = 35 (large)\n7 x 7 = 49 (large)\n7 x 9 = 63 (large)\n' +
			'The larger of 7 and 5 is 7\n',
		status: 0,
		counts: { '} while (n < 1 || n > 10);': 2, 'for (int i = 1;; ++i)': 11, 'break;': 1, 'continue;': 5, '(large)': 5 },
		words: {
			'} while (n < 1 || n > 10);': [
				'Tested n < 1 || n > 10 after pass 1: 0 is less than 1, n > 10 is not evaluated, so the test is true and pass 2 runs',
				'Tested n < 1 || n > 10 after pass 2: 7 is not less than 1, 7 is not more than 10, so the test is false and the loop ends',
			],
			'break;': ['break: leaves the loop'],
			'int larger = n > 5 ? n : 5;': ['Declared larger (int) as 7; n > 5: 7 is more than 5, so the conditional chose n'],
		},
	},
	{
		// A structured binding's names are the element's, in sight.
		file: 'words.cpp',
		typed: ['the cat and', 'the dog'],
		output: 'and 1\ncat 1\ndog 1\nthe 2\n',
		status: 0,
		words: {
			'for (const auto &[text, count] : counts)': [
				'Took the 1st element of counts: text is "and" and count is 1, and pass 1 runs',
				'Took the 2nd element of counts: text is "cat" and count is 1, and pass 2 runs',
				'Took the 3rd element of counts: text is "dog" and count is 1, and pass 3 runs',
				'Took the 4th element of counts: text is "the" and count is 2, and pass 4 runs',
				'Found no element of counts left after 4 passes, so the loop ends',
			],
		},
	},
	{
		// What is not traced is said at its line.
		file: 'forms_template.cpp',
		typed: [],
		output: '7 pear\n',
		status: 0,
		untraced: [['T larger(T a, T b)', 'the template larger is not traced: its lines do not light']],
		counts: { 'std::cout << larger(3, 7)': 1, 'return a > b ? a : b;': 0 },
	},
];

// The sentence of every step, as the page says it once the run is over.
function sentences(built, ran) {
	const trace = new Trace();
	for (const message of ran.traces) trace.add(message);
	const ended = ran.error ? { state: 'error', fault: ran.error.fault, error: ran.error.message } : { state: 'exited', status: ran.status };
	const shown = { trace, ...ended, transcript: { written: ran.bytes.length } };
	const stepper = new Stepper();
	stepper.attach(shown, built.meta);
	const said = [];
	for (let n = 1; n <= trace.total; n++) {
		stepper.go(n);
		const now = moment(shown, built.meta, stepper);
		said.push({ line: now.line, words: say(now, (from, to) => ran.bytes.slice(from, to)) });
	}
	return said;
}

const compiled = compileAll([...new Set(programs.map((program) => program.file))]);
const built = (file) => compiledFile(compiled, file);

for (const program of programs) {
	test(`${program.file}, typed ${JSON.stringify(program.typed)}`, async () => {
		const b = await built(program.file);
		assert.equal(b.untraced, null);
		assert.deepEqual(
			b.notes.filter((n) => / is not traced: /.test(n.message)),
			(program.untraced ?? []).map(([text, message]) => ({ line: lineOf(b.source, text), message })),
			'every function traced',
		);
		const ran = await run(b, program.typed);
		assert.equal(ran.output, program.output);
		assert.equal(ran.status, program.status, ran.error?.message);
		const line = (text) => lineOf(b.source, text);
		const sitesOn = (text) => b.meta.sites.filter((site) => site.line === line(text));
		const lines = lineCounts(b.meta, ran.counts);
		for (const [text, count] of Object.entries(program.counts ?? {})) assert.equal(lines[line(text)] ?? 0, count, text);
		for (const [text, kinds] of Object.entries(program.kinds ?? {}))
			assert.deepEqual(
				sitesOn(text).map((site) => site.kind),
				kinds,
				text,
			);
		for (const [text, name] of Object.entries(program.functions ?? {})) assert.equal(sitesOn(text)[0]?.function, name, text);
		for (const [text, name] of Object.entries(program.lambdas ?? {}))
			assert.ok(
				sitesOn(text).some((site) => site.function === `${name}${line(text)}`),
				text,
			);
		for (const [text, values] of Object.entries(program.returned ?? {})) {
			const returns = ran.steps.filter((step) => b.meta.sites[step[0]].line === line(text) && b.meta.sites[step[0]].returns);
			assert.deepEqual(
				returns.map((step) => testOf(step)?.parts[0]?.operands[0]),
				values,
				text,
			);
		}
		if (program.words) {
			const said = sentences(b, ran);
			for (const [text, words] of Object.entries(program.words))
				assert.deepEqual(
					said.filter((s) => s.line === line(text)).map((s) => s.words),
					words,
					text,
				);
		}
	});
}

test('what the metadata says of each new form', async () => {
	const range = await built('forms_range.cpp');
	const mark = range.meta.locals.findIndex((local) => local.name === 'mark');
	assert.deepEqual(
		range.meta.sites.find((site) => site.kind === 'for range'),
		{
			line: lineOf(range.source, 'for (int mark : marks) {'),
			kind: 'for range',
			loop: 0,
			text: 'for (int mark : marks)',
			element: 'int mark',
			range: 'marks',
			declares: [mark],
			frame: 0,
		},
	);
	const divide = await built('forms_divide.cpp');
	const code = divide.meta.locals.findIndex((local) => local.name === 'code');
	assert.deepEqual(
		divide.meta.sites.filter((site) => ['try', 'catch', 'throw'].includes(site.kind)),
		[
			{ line: lineOf(divide.source, 'throw 22;'), kind: 'throw', text: 'throw 22', frame: 0, function: 'divide' },
			{ line: lineOf(divide.source, 'try {'), kind: 'try', text: 'try', frame: 1 },
			{
				line: lineOf(divide.source, 'catch (int code)'),
				kind: 'catch',
				text: 'catch (int code)',
				caught: 'int',
				declares: [code],
				frame: 1,
			},
		],
	);
	// A condition that declares is its declaration, the initialiser's parts
	// in it; a statement before the test puts what it declares in sight.
	const init = await built('forms_init.cpp');
	const whileSite = init.meta.sites.find((site) => site.kind === 'while' && site.line === lineOf(init.source, 'while (int now'));
	assert.deepEqual(whileSite.condition, { text: 'int now = left--', pieces: ['int now = ', 0, ''], parts: [{ text: 'left--' }] });
	const found = init.meta.sites.find((site) => site.line === lineOf(init.source, 'if (auto found'));
	assert.equal(found.condition.text, 'found != prices.end()');
	const switched = init.meta.sites.find((site) => site.kind === 'switch');
	assert.deepEqual(switched.condition, { text: 'coins', kind: 'int32' });
	const coins = init.meta.locals.findIndex((local) => local.name === 'coins');
	const label = init.meta.sites.find((site) => site.label === 'case 0');
	const ran = await run(init, ['apple']);
	const labelStep = ran.steps.find((step) => step[0] === init.meta.sites.indexOf(label));
	assert.equal(valuesOf(labelStep, init.meta.locals)[coins], 0, 'the switch’s own local in sight at its labels');
	const loops = await built('forms_loops.cpp');
	assert.deepEqual(loops.meta.sites.find((site) => site.choice)?.choice.then, '" (large)"');
});
