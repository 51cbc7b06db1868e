// Writes a traced copy of a program's main.cpp and its metadata, from
// clang's JSON syntax tree of it (clang.mjs: parse).  The same code runs
// under Node for the site's build and in the page for an edited program.
//
// The copy records a step (trace.h) before each statement of each function
// of the file, with how deep in calls it runs and the values of the
// function's locals (its parameters among them) that are in scope there,
// of whatever type; a structure or enumeration of the file gets the means
// to write its value beside it.  A test also records its
// value and the value of each of its parts, with the operands of the parts
// that compare.  Each place that records a step is a site, numbered in the
// order of the source; the metadata describes every site.  Nothing inserted
// holds a newline, so after the one #line at the top every line keeps its
// number in the real main.cpp.  README.md says how lines count
// and what the metadata holds.

import { insertChecks } from './faults.mjs';

const READS = new Set(['read_integer', 'read_character', 'read_raw_character']);
// The types a step keeps in a word of its own (trace.h, slotted), by the
// type without its qualifiers, and how the word is read; a value of any
// other type is written, tagged, to the ring of values (kind 'value').
const VALUE_KINDS = {
	char: 'char',
	'signed char': 'char',
	'unsigned char': 'char',
	int: 'int32',
	bool: 'bool',
};
const COMPARISONS = new Set(['==', '!=', '<', '<=', '>', '>=']);
const LITERALS = new Set(['IntegerLiteral', 'CharacterLiteral', 'CXXBoolLiteralExpr', 'FloatingLiteral', 'CXXNullPtrLiteralExpr']);
// The nodes clang wraps an expression in that change nothing a learner
// sees: implicit conversions and the like.
const CONVERSIONS = new Set([
	'ImplicitCastExpr',
	'MaterializeTemporaryExpr',
	'ExprWithCleanups',
	'CXXBindTemporaryExpr',
	'ConstantExpr',
	'SubstNonTypeTemplateParmExpr',
]);
const TRACE = '::engine_trace::';
// trace.h: the words a step has for values, and the most locals in sight.
const MAX_SLOTS = 8;
const MAX_LOCALS = 32;
// How a function's returned value of each scalar type is recorded.
const RETURN_KINDS = {
	...VALUE_KINDS,
	short: 'int32',
	long: 'int32',
	'unsigned int': 'uint32',
	unsigned: 'uint32',
	'unsigned short': 'uint32',
	'unsigned long': 'uint32',
	'long long': 'int64',
	'unsigned long long': 'uint64',
	float: 'double',
	double: 'double',
	'long double': 'double',
};

// A form the tracer cannot follow, at its line of main.cpp.
export class Failure extends Error {
	constructor(line, message) {
		super(line ? `${line}: ${message}` : message);
		this.line = line;
		this.words = message;
	}
}

// The bytes of a file as a string of one character a byte, so that clang's
// byte offsets index it.
export function latin1(bytes) {
	let s = '';
	for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
	return s;
}

export function latin1Bytes(text) {
	const bytes = new Uint8Array(text.length);
	for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
	return bytes;
}

function children(node) {
	return (node.inner ?? []).filter((c) => c.kind !== undefined);
}

// A location's offset where the code stands in main.cpp: a macro's
// expansion, not its definition.
function place(loc) {
	return loc.expansionLoc ?? loc;
}

function bareType(type) {
	return (type.desugaredQualType ?? type.qualType)
		.replace(/\b(const|volatile)\b/g, '')
		.replace(/\s+/g, ' ')
		.trim();
}

function valueKind(type) {
	if (!type) return null;
	return VALUE_KINDS[bareType(type)] ?? null;
}

function returnKind(type) {
	return RETURN_KINDS[bareType(type)] ?? null;
}

// The expression under the conversions clang wraps it in.
function withoutConversions(node) {
	while (CONVERSIONS.has(node.kind)) {
		const inner = children(node);
		if (inner.length !== 1) break;
		node = inner[0];
	}
	return node;
}

function withoutParentheses(node) {
	for (;;) {
		node = withoutConversions(node);
		if (node.kind !== 'ParenExpr') return node;
		node = children(node)[0];
	}
}

const CALLS = new Set(['CallExpr', 'CXXMemberCallExpr', 'CXXOperatorCallExpr']);

// The locals a declaration's parts declare: its variables, and the names a
// structured binding (`auto [name, count] = entry`) gives.
function declaredBy(parts) {
	return parts.flatMap((d) => {
		if (d.kind === 'VarDecl') return [d];
		if (d.kind !== 'DecompositionDecl') return [];
		return children(d)
			.filter((b) => b.kind === 'BindingDecl')
			.map((b) => bound(b) ?? b);
	});
}

// The variable that holds a structured binding's name over a pair or a
// tuple, or undefined.
function bound(binding) {
	return children(binding).find((v) => v.kind === 'VarDecl');
}

// The name a call calls, as libclang spells a call: the function's or the
// member's.
function calleeName(call) {
	let callee = children(call)[0];
	while (callee && (CONVERSIONS.has(callee.kind) || callee.kind === 'ParenExpr')) callee = children(callee)[0];
	if (!callee) return null;
	if (callee.kind === 'DeclRefExpr') return callee.referencedDecl?.name ?? null;
	if (callee.kind === 'MemberExpr') return callee.name ?? null;
	return null;
}

function decodeUtf8(latin) {
	return new TextDecoder().decode(latin1Bytes(latin));
}

// The tokens of text[start, end) that matter here: words, literals and
// single punctuation characters; comments and blanks are skipped.
function tokens(text, start, end) {
	const list = [];
	let i = start;
	while (i < end) {
		const c = text[i];
		if (/\s/.test(c)) {
			++i;
		} else if (c === '/' && text[i + 1] === '/') {
			while (i < end && text[i] !== '\n') ++i;
		} else if (c === '/' && text[i + 1] === '*') {
			const close = text.indexOf('*/', i + 2);
			i = close < 0 ? end : close + 2;
		} else if (/[A-Za-z_0-9]/.test(c)) {
			// A number may hold dots (and signs after an exponent, which
			// do not matter here).
			const word = /[0-9]/.test(c) ? /[A-Za-z_0-9.']/ : /[A-Za-z_0-9]/;
			let j = i;
			while (j < end && word.test(text[j])) ++j;
			// A raw string: R"delim( ... )delim"
			if (text[j] === '"' && /R$/.test(text.slice(i, j))) {
				const open = text.indexOf('(', j);
				const delimiter = text.slice(j + 1, open);
				const close = text.indexOf(`)${delimiter}"`, open);
				j = close < 0 ? end : close + delimiter.length + 2;
			} else if (text[j] === '"' || text[j] === "'") {
				// An encoding prefix: the literal follows.
				j = literalEnd(text, j, end);
			}
			list.push({ spelling: text.slice(i, j), start: i, end: j });
			i = j;
		} else if (c === '"' || c === "'") {
			const j = literalEnd(text, i, end);
			list.push({ spelling: text.slice(i, j), start: i, end: j });
			i = j;
		} else {
			list.push({ spelling: c, start: i, end: i + 1 });
			++i;
		}
	}
	return list;
}

function literalEnd(text, i, end) {
	const quote = text[i];
	let j = i + 1;
	while (j < end && text[j] !== quote && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
	return Math.min(j + 1, end);
}

class Tracer {
	constructor(text, main, notes) {
		this.text = text; // the bytes of main.cpp, one character each
		this.main = main;
		this.fn = main; // the function being traced
		this.notes = notes;
		this.edits = []; // [offset, closing, order, text]
		this.sites = [];
		this.loops = 0;
		this.reads = new Set();
		this.locals = []; // the locals of the function being traced
		this.localIndex = new Map();
		this.functions = []; // each traced function's name and locals
		this.breakable = []; // 'loop' or 'switch', innermost last
		this.switches = []; // the site of each switch we are in, innermost last
		this.names = new Map(); // a function's name where it is not its own: Class::name, a lambda's
		this.lineStarts = [0];
		for (let i = 0; i < text.length; ++i) {
			if (text[i] === '\n') this.lineStarts.push(i + 1);
		}
	}

	// The parameters and locals of fn, in the order of the source: the first
	// MAX_SLOTS of a type a word holds each get a slot, every other one a
	// place among the values (trace.h, step).
	collect(fn) {
		const locals = [];
		let slots = 0;
		let values = 0;
		const add = (c) => {
			// A range-for's own hidden variables and an unnamed catch's
			// exception are no learner's locals.
			if (!c.name || c.isImplicit) return;
			if (locals.length === MAX_LOCALS) {
				this.notes.push({
					line: this.startLine(c),
					message: `local '${c.name}' is not traced: ${this.nameOf(fn)} has more than ${MAX_LOCALS}`,
				});
				return;
			}
			const kind = valueKind(c.type);
			const parameter = c.kind === 'ParmVarDecl';
			if (kind !== null && slots < MAX_SLOTS) locals.push({ decl: c, kind, parameter, slot: slots++ });
			else locals.push({ decl: c, kind: 'value', parameter, value: values++ });
		};
		for (const c of children(fn)) if (c.kind === 'ParmVarDecl') add(c);
		for (const c of this.outsideLambdas(fn)) {
			if (c.kind === 'VarDecl') add(c);
			// A structured binding's names: over a pair or a tuple, the
			// variable that holds each; over a structure, the name itself,
			// of its member's type.
			else if (c.kind === 'BindingDecl' && bound(c)) add({ ...bound(c), isImplicit: false });
			else if (c.kind === 'BindingDecl' && children(c)[0]?.type) add({ ...c, type: children(c)[0].type });
			else if (CALLS.has(c.kind) && READS.has(calleeName(c))) this.reads.add(this.startLine(c));
		}
		return locals;
	}

	// c and what is under it, but not the insides of a lambda, whose locals
	// and statements are not main's.
	*outsideLambdas(c) {
		yield c;
		for (const child of children(c)) {
			if (child.kind !== 'LambdaExpr') yield* this.outsideLambdas(child);
		}
	}

	nameOf(fn) {
		return this.names.get(fn) ?? fn.name;
	}

	// ---- the text --------------------------------------------------------

	lineOf(offset) {
		let lo = 0;
		let hi = this.lineStarts.length - 1;
		while (lo < hi) {
			const mid = (lo + hi + 1) >> 1;
			if (this.lineStarts[mid] <= offset) lo = mid;
			else hi = mid - 1;
		}
		return lo + 1;
	}

	start(c) {
		return place(c.range.begin).offset;
	}

	// Just after c's last token, as libclang's extents end.
	end(c) {
		const end = place(c.range.end);
		return end.offset + end.tokLen;
	}

	startLine(c) {
		return this.lineOf(this.start(c));
	}

	// The source between two byte offsets, as text.
	source(start, end) {
		return decodeUtf8(this.text.slice(start, end));
	}

	// A node's source on one line: each line break and the indent after it
	// one blank, the statement's own ';' left out.
	shown(c) {
		const text = this.oneLine(this.start(c), this.end(c));
		return text.endsWith(';') ? text.slice(0, -1) : text;
	}

	oneLine(start, end) {
		return this.source(start, end)
			.replace(/[ \t]*\n\s*/g, ' ')
			.trim();
	}

	// Inserts text at offset.  At one offset, what closes goes before what
	// opens, an inner closing before an outer one (inserted later), and
	// what opens in the order inserted (outer first).
	insert(offset, text, closing = false) {
		const order = this.edits.length;
		this.edits.push([offset, closing ? 0 : 1, closing ? -order : order, text]);
	}

	wrap(c, before, after = ')') {
		this.insert(this.start(c), before);
		this.insert(this.end(c), after, true);
	}

	tokensOf(c) {
		return tokens(this.text, this.start(c), this.end(c));
	}

	// Offset just after the statement, its semicolon included.
	endOf(c) {
		const end = this.end(c);
		if ('};'.includes(this.text[end - 1])) return end;
		const [next] = tokens(this.text, end, this.end(this.fn));
		if (next && next.spelling === ';') return next.end;
		throw new Failure(this.lineOf(end), "no ';' after the statement");
	}

	// The tokens of a statement's parenthesised header, '(' to ')'.
	header(c, keywordIndex = 0) {
		const toks = this.tokensOf(c).slice(keywordIndex);
		const line = this.startLine(c);
		if (toks.length < 2 || toks[1].spelling !== '(') throw new Failure(line, 'unexpected statement header');
		let depth = 0;
		for (let i = 1; i < toks.length; ++i) {
			depth += toks[i].spelling === '(' ? 1 : toks[i].spelling === ')' ? -1 : 0;
			if (depth === 0) return toks.slice(1, i + 1);
		}
		throw new Failure(line, 'unbalanced statement header');
	}

	// ---- sites and steps -------------------------------------------------

	site(line, kind, fields = {}) {
		// A site outside main names its function.
		this.sites.push({
			line,
			kind,
			...fields,
			frame: this.functions.length - 1,
			...(this.fn === this.main ? {} : { function: this.nameOf(this.fn) }),
		});
		return this.sites.length - 1;
	}

	// The call that records a step at `site` with the locals in sight: every
	// slot (0 for one out of sight), then the values in sight.
	step(site, visible, fn = 'step') {
		// An outer local hidden by an inner one of the same name is out of
		// sight; only the innermost is passed.
		const named = new Map();
		for (const c of visible) named.set(c.name, c);
		const shown = new Set([...named.values()].map((c) => c.id).filter((id) => this.localIndex.has(id)));
		let mask = 0;
		const slots = [];
		const values = [];
		for (const local of this.locals) {
			const seen = shown.has(local.decl.id);
			if (local.slot !== undefined) {
				if (seen) mask |= 1 << local.slot;
				slots.push(seen ? local.decl.name : '0');
			} else if (seen) {
				mask |= 1 << (MAX_SLOTS + local.value);
				values.push(local.decl.name);
			}
		}
		return `${TRACE}${fn}<${slots.length}>(${[String(site), `${mask >>> 0}u`, ...slots, ...values].join(', ')})`;
	}

	// The index of the traced local an expression names, or null.
	localOf(c) {
		const bare = withoutConversions(c);
		if (bare.kind !== 'DeclRefExpr' || !bare.referencedDecl) return null;
		return this.localIndex.get(bare.referencedDecl.id) ?? null;
	}

	// Instruments a test's parts and describes it: its text, and the text
	// around each part (`pieces`: strings and part numbers).
	condition(expression) {
		const parts = [];
		const leaves = (c) => {
			const bare = withoutParentheses(c);
			if (bare.kind === 'BinaryOperator' && (bare.opcode === '&&' || bare.opcode === '||')) {
				for (const child of children(bare)) leaves(child);
			} else if (bare.kind === 'UnaryOperator' && bare.opcode === '!') {
				leaves(children(bare)[0]);
			} else {
				parts.push(bare);
			}
		};
		leaves(expression);
		const described = [];
		const pieces = [];
		let at = this.start(expression);
		parts.forEach((part, i) => {
			pieces.push(this.source(at, this.start(part)));
			pieces.push(i);
			at = this.end(part);
			this.wrap(part, `${TRACE}part<${i}>(`);
			const entry = { text: this.shown(part) };
			if (part.kind === 'BinaryOperator' && COMPARISONS.has(part.opcode)) {
				entry.operator = part.opcode;
				const operands = [];
				children(part).forEach((child, side) => {
					const bare = withoutConversions(child);
					// A comparison's operands are scalars: those of a type a word
					// holds go in it, any other to the ring of values.
					const kind = valueKind(bare.type) ?? 'value';
					this.wrap(child, `${TRACE}${kind === 'value' ? 'operand_value' : 'operand'}<${i}, ${side}>(`);
					operands.push({ text: this.shown(child), kind, literal: LITERALS.has(bare.kind) });
				});
				entry.operands = operands;
			}
			described.push(entry);
		});
		pieces.push(this.source(at, this.end(expression)));
		return { text: this.shown(expression), pieces, parts: described };
	}

	// ---- statements ------------------------------------------------------

	// Instruments a block's statements; returns the locals in sight at its
	// end.
	block(c, visible) {
		let inScope = [...visible];
		for (const child of children(c)) inScope = this.statement(child, inScope);
		return inScope;
	}

	// A then, else or loop body: braced so that a step can go first.
	body(c, visible, elseOf = false) {
		if (c.kind === 'CompoundStmt') {
			this.block(c, visible);
			return;
		}
		this.insert(this.start(c), '{ ');
		this.statement(c, visible, elseOf);
		this.insert(this.endOf(c), ' }', true);
	}

	// A loop's test at its line: a step, then the test counted as this
	// loop's.  `wrapAt`: the offsets just inside the test's parentheses;
	// `blankAt`: where a blank test (for (;;)) stands; `declared`: the
	// declaration a declaring test makes, whose initialiser is the test.
	loop(c, kind, line, condition, wrapAt, visible, blankAt = null, declared = null) {
		const index = this.loops++;
		this.insert(this.start(c), `${TRACE}enter<${index}>(); `);
		const described = { text: '', pieces: [''], parts: [] };
		const site = this.site(line, kind, { loop: index, condition: described });
		if (condition === null) {
			this.insert(blankAt, `(${this.step(site, visible, 'test_step')}, ${TRACE}loop_test<${index}>(true))`);
			return;
		}
		const tested = declared ? this.declaredTest(declared) : null;
		const [open, close] = tested ? [tested.open, tested.close] : ['', ''];
		this.insert(wrapAt[0], `(${this.step(site, visible, 'test_step')}, ${TRACE}loop_test<${index}>(${open}`);
		this.insert(wrapAt[1], `${close}))`, true);
		Object.assign(described, tested ? tested.describe() : this.condition(condition));
	}

	// A condition that declares (`while (int n = next())`): the variable,
	// its initialiser (what is wrapped and tested), and how the test is
	// described, the whole declaration as its text.  The test's value is
	// the variable's: an initialiser of another type is converted first, as
	// the declaration converts it.
	declaredTest(declaration) {
		const variable = children(declaration).find((d) => d.kind === 'VarDecl');
		if (!variable) throw new Failure(this.startLine(declaration), 'a condition that declares no variable');
		let initialiser = children(variable).at(-1);
		if (initialiser?.kind === 'InitListExpr' && children(initialiser).length === 1) initialiser = children(initialiser)[0];
		if (!initialiser) throw new Failure(this.startLine(declaration), 'a condition without a value');
		const deduced = tokens(this.text, this.start(variable), place(variable.loc).offset).some((t) => t.spelling === 'auto');
		const converted =
			!deduced &&
			valueKind(variable.type) !== null &&
			initialiser.kind === 'ImplicitCastExpr' &&
			!['LValueToRValue', 'NoOp'].includes(initialiser.castKind);
		return {
			variable,
			initialiser,
			open: converted ? `static_cast<decltype(${variable.name})>(` : '',
			close: converted ? ')' : '',
			describe: () => {
				const described = this.condition(initialiser);
				described.pieces[0] = this.source(this.start(variable), this.start(initialiser)) + described.pieces[0];
				described.pieces[described.pieces.length - 1] += this.source(this.end(initialiser), this.end(variable));
				described.text = this.shown(variable);
				return described;
			},
		};
	}

	// An `if` or `switch` header's parts: the statement it may start with
	// (`if (auto it = m.find(k); it != m.end())`), the declaration its test
	// may make, and the test.
	headerParts(c, parts) {
		let i = 0;
		const init = c.hasInit ? parts[i++] : null;
		const declared = c.hasVar ? parts[i++] : null;
		return { init, declared, test: parts[i] };
	}

	// The step of a test in a header that starts with a statement or
	// declares: inside the header, just before the test is evaluated, so
	// that what the statement declared is in sight.  `wrapper` records the
	// value (`test`, `jump`).  Returns the declaring test, if any
	// (declaredTest).
	headerTest(site, visible, wrapper, test, declared) {
		const tested = declared ? this.declaredTest(declared) : null;
		const expression = tested ? tested.initialiser : test;
		this.insert(this.start(expression), `(${this.step(site, visible, 'test_step')}, ${TRACE}${wrapper}(${tested?.open ?? ''}`);
		this.insert(this.end(expression), `${tested?.close ?? ''}))`, true);
		return tested;
	}

	// A range-for: its line counts each pass, the step at the start of the
	// body with the element in sight, and the last check that finds no
	// element left once, when the loop ends by itself; a break leaves
	// without it (a flag of the loop's own says so).
	rangeFor(c, line, parts, visible) {
		const body = parts[parts.length - 1];
		const element = parts[parts.length - 2];
		const toks = this.header(c);
		const colon = toks.findIndex(
			(t, i) => t.spelling === ':' && toks[i - 1].spelling !== ':' && toks[i + 1]?.spelling !== ':' && t.start > this.start(element) - 1,
		);
		if (colon < 0) throw new Failure(line, 'unexpected range-based for header');
		const openAt = toks[0].end;
		const first = parts[0];
		// Without a statement first, the first part is the range's own
		// hidden variable.
		const init = children(first).some((d) => d.isImplicit) ? null : first;
		const elementStart = init ? tokens(this.text, this.endOf(init), toks[colon].start)[0].start : openAt;
		const index = this.loops++;
		const left = `engine_trace_left_${index}`;
		const elementText = this.oneLine(elementStart, toks[colon].start);
		const range = this.oneLine(toks[colon].end, toks[toks.length - 1].start);
		const declares = declaredBy(children(element));
		const site = this.site(line, 'for range', {
			loop: index,
			text: `for (${elementText} : ${range})`,
			element: elementText,
			range,
			declares: declares.filter((d) => this.localIndex.has(d.id)).map((d) => this.localIndex.get(d.id)),
		});
		const inner = [...visible, ...(init ? children(init).filter((d) => d.kind === 'VarDecl') : []), ...declares];
		const after = body.kind === 'CompoundStmt' ? this.end(body) : this.endOf(body);
		// The tail first: at the loop's end, the body's own closing goes
		// before it.
		this.insert(this.start(c), `{ bool ${left} = false; ${TRACE}enter<${index}>(); `);
		this.insert(after, ` if (!${left}) { ${this.step(site, visible, 'test_step')}; ${TRACE}loop_test<${index}>(false); } }`, true);
		const pass = `${this.step(site, inner, 'test_step')}; ${TRACE}loop_test<${index}>(true); `;
		this.breakable.push({ leaves: 'loop', left });
		if (body.kind === 'CompoundStmt') {
			this.insert(this.start(body) + 1, ` ${pass}`);
			this.block(body, inner);
		} else {
			this.insert(this.start(body), `{ ${pass}`);
			this.statement(body, inner);
			this.insert(this.endOf(body), ' }', true);
		}
		this.breakable.pop();
	}

	// try and its catches: a step at the try, and at a catch when it takes
	// an exception, first in its block, with what it caught in sight.
	tryBlock(c, line, parts, visible) {
		const site = this.site(line, 'try', { text: 'try' });
		this.insert(this.start(c), `${this.step(site, visible)}; `);
		const [tried, ...handlers] = parts;
		this.block(tried, visible);
		for (const handler of handlers) {
			const inside = children(handler);
			const block = inside[inside.length - 1];
			const caught = inside.length === 2 && inside[0].kind === 'VarDecl' ? inside[0] : null;
			const header = this.header(handler);
			const taken = this.site(this.startLine(handler), 'catch', {
				text: `catch ${this.oneLine(header[0].start, header[header.length - 1].end)}`,
				caught: caught ? caught.type.qualType : null,
				declares: caught && this.localIndex.has(caught.id) ? [this.localIndex.get(caught.id)] : [],
			});
			const inner = caught && caught.name ? [...visible, caught] : visible;
			this.insert(this.start(block) + 1, ` ${this.step(taken, inner)}; `);
			this.block(block, inner);
		}
	}

	// The first conditional operator (`a > b ? a : b`) of a statement, as
	// {test, then, otherwise}, when its test is recorded on the statement's
	// step: not in a statement that may run a function of the file's own
	// (whose steps would come between: one it names, a class of its own
	// made, a lambda), nor where the compiler works the value out itself.
	choice(c) {
		const own = new Set([...this.names.entries()].flatMap(([fn, name]) => [fn.name, ...name.split('::')]));
		let found = null;
		let unsure = false;
		const look = (node) => {
			if (node.kind === 'LambdaExpr' || node.constexpr || node.kind === 'ConstantExpr') unsure = true;
			else if (node.kind === 'DeclRefExpr' && own.has(node.referencedDecl?.name)) unsure = true;
			else if (node.kind === 'MemberExpr' && own.has(node.name)) unsure = true;
			else if (node.kind === 'CXXConstructExpr' && own.has(node.type?.qualType)) unsure = true;
			else if (node.kind === 'ConditionalOperator' && found === null) found = node;
			if (!unsure) children(node).forEach(look);
		};
		look(c);
		if (found === null || unsure) return null;
		const [test, then, otherwise] = children(found);
		return { test, then, otherwise };
	}

	// Instruments a statement where a statement may be added before it;
	// returns the locals in sight after it.
	statement(c, visible, elseOf = false) {
		const kind = c.kind;
		const line = this.startLine(c);
		const parts = children(c);
		const last = parts[parts.length - 1];
		switch (kind) {
			case 'CompoundStmt':
				this.block(c, visible);
				break;
			case 'CaseStmt':
			case 'DefaultStmt': {
				// The label stays first so that the jump to it meets its step.
				if (this.switches.length === 0) throw new Failure(line, 'a label outside a switch');
				const toks = this.tokensOf(c);
				const colon = toks.findIndex((t) => t.spelling === ':');
				const label = toks
					.slice(0, colon)
					.map((t) => t.spelling)
					.join(' ');
				const site = this.site(line, kind === 'CaseStmt' ? 'case' : 'default', { label, switch: this.switches[this.switches.length - 1] });
				this.insert(this.start(last), `${this.step(site, visible, 'label')}; `);
				const first = this.sites.length;
				const after = this.statement(last, visible);
				// The statement under the labels (`case 1: case 3:` stack): a
				// step of it that does not follow one of theirs came by falling
				// through from above.
				const at = ['case', 'default'].includes(this.sites[first]?.kind) ? this.labelledAt : first;
				if (at !== undefined && this.sites[at] && !['case', 'default'].includes(this.sites[at].kind)) {
					(this.sites[at].labelled ??= []).push(site);
					this.labelledAt = at;
				}
				return after;
			}
			case 'NullStmt':
				break;
			case 'ForStmt': {
				const toks = this.header(c);
				let depth = 0;
				const semicolons = [];
				for (const t of toks) {
					depth += t.spelling === '(' ? 1 : t.spelling === ')' ? -1 : 0;
					if (depth === 1 && t.spelling === ';') semicolons.push(t);
				}
				if (semicolons.length !== 2) throw new Failure(line, 'unexpected for header');
				const firstEnd = semicolons[0].end;
				const secondStart = semicolons[1].start;
				const inner = [...visible];
				const first = parts[0];
				if (first && first.kind === 'DeclStmt' && this.end(first) <= firstEnd)
					inner.push(...children(first).filter((d) => d.kind === 'VarDecl'));
				const between = (p) => this.start(p) >= firstEnd && this.end(p) <= secondStart;
				const declared = parts.slice(0, -1).find((p) => p.kind === 'DeclStmt' && between(p)) ?? null;
				if (declared) {
					const { initialiser } = this.declaredTest(declared);
					this.loop(c, 'for', line, initialiser, [this.start(initialiser), this.end(initialiser)], inner, null, declared);
				} else {
					const condition = parts.slice(0, -1).find(between) ?? null;
					this.loop(c, 'for', line, condition, [firstEnd, secondStart], inner, firstEnd);
				}
				this.breakable.push({ leaves: 'loop' });
				this.body(last, inner);
				this.breakable.pop();
				break;
			}
			case 'CXXForRangeStmt':
				this.rangeFor(c, line, parts, visible);
				break;
			case 'WhileStmt': {
				const toks = this.header(c);
				if (c.hasVar) {
					const { initialiser } = this.declaredTest(parts[0]);
					this.loop(c, 'while', line, initialiser, [this.start(initialiser), this.end(initialiser)], visible, null, parts[0]);
				} else {
					this.loop(c, 'while', line, parts[0], [toks[0].end, toks[toks.length - 1].start], visible);
				}
				this.breakable.push({ leaves: 'loop' });
				this.body(last, visible);
				this.breakable.pop();
				break;
			}
			case 'DoStmt': {
				const loopBody = parts[0];
				const toks = this.tokensOf(c);
				const after = this.endOf(loopBody);
				const at = toks.findIndex((t) => t.start >= after && t.spelling === 'while');
				const header = this.header(c, at);
				this.breakable.push({ leaves: 'loop' });
				this.body(loopBody, visible);
				this.breakable.pop();
				this.loop(c, 'do while', this.lineOf(toks[at].start), parts[1], [header[0].end, header[header.length - 1].start], visible);
				break;
			}
			case 'IfStmt': {
				const { init, declared, test } = this.headerParts(c, parts);
				const header = this.header(c);
				const close = header[header.length - 1].end;
				// parts: the header's, then, else (if any)
				const branches = parts.filter((p) => this.start(p) >= close);
				let otherwise = null;
				if (branches.length === 2) otherwise = branches[1].kind === 'IfStmt' ? 'else if' : 'else';
				const site = this.site(line, elseOf ? 'else if' : 'if', { condition: null, otherwise });
				const inner = [...visible, ...(init ? children(init).filter((d) => d.kind === 'VarDecl') : [])];
				if (init || declared) {
					const tested = this.headerTest(site, inner, 'test', test, declared);
					this.sites[site].condition = tested ? tested.describe() : this.condition(test);
				} else {
					this.insert(this.start(c), `${this.step(site, visible, 'test_step')}; `);
					this.wrap(test, `${TRACE}test(`);
					this.sites[site].condition = this.condition(test);
				}
				const inBranches = [...inner, ...(declared ? children(declared).filter((d) => d.kind === 'VarDecl') : [])];
				branches.forEach((branch, i) => this.body(branch, inBranches, i === 1 && branch.kind === 'IfStmt'));
				break;
			}
			case 'SwitchStmt': {
				const { init, declared, test } = this.headerParts(c, parts);
				const variable = declared ? children(declared).find((d) => d.kind === 'VarDecl') : null;
				const tested = variable ?? withoutConversions(test);
				const site = this.site(line, 'switch', {
					condition: { text: variable ? this.shown(variable) : this.shown(test), kind: valueKind(tested.type) },
				});
				const inner = [...visible, ...(init ? children(init).filter((d) => d.kind === 'VarDecl') : [])];
				if (init || declared) {
					this.headerTest(site, inner, 'jump', test, declared);
					if (variable) inner.push(variable);
				} else {
					this.insert(this.start(c), `${this.step(site, visible, 'test_step')}; `);
					this.wrap(test, `${TRACE}jump(`);
				}
				this.breakable.push({ leaves: 'switch' });
				this.switches.push(site);
				this.body(last, inner);
				this.switches.pop();
				this.breakable.pop();
				break;
			}
			case 'CXXTryStmt':
				this.tryBlock(c, line, parts, visible);
				break;
			case 'GotoStmt':
				throw new Failure(line, 'a goto is not traced');
			case 'LabelStmt':
				throw new Failure(line, 'a labelled statement is not traced');
			default: {
				const fields = { text: this.shown(c) };
				let declared = [];
				let siteKind;
				let after = '';
				if (kind === 'DeclStmt') {
					siteKind = 'declaration';
					declared = declaredBy(parts);
					fields.declares = declared.filter((d) => this.localIndex.has(d.id)).map((d) => this.localIndex.get(d.id));
				} else if (kind === 'ReturnStmt') {
					siteKind = 'return';
					const returned = this.fn === this.main ? null : returnKind({ qualType: this.fn.type.qualType.replace(/\(.*$/s, '') });
					if (returned !== null && parts.length === 1) {
						// The value it returns goes on its step's record.
						fields.returns = returned;
						const site = this.site(line, siteKind, fields);
						this.insert(this.start(c), `{ ${this.step(site, visible, 'test_step')}; const auto engine_trace_at = ${TRACE}state.tested; `);
						this.wrap(parts[0], `${TRACE}returned(engine_trace_at, `);
						this.insert(this.endOf(c), ' }', true);
						return visible;
					}
				} else if (kind === 'BreakStmt') {
					siteKind = 'break';
					const leaving = this.breakable[this.breakable.length - 1];
					fields.leaves = leaving?.leaves ?? null;
					// A range-for left by a break makes no last check.
					if (leaving?.left) after = `${leaving.left} = true; `;
				} else if (kind === 'ContinueStmt') {
					siteKind = 'continue';
				} else if (withoutConversions(c).kind === 'CXXThrowExpr') {
					siteKind = 'throw';
				} else {
					siteKind = 'statement';
					const call = withoutConversions(c);
					if (CALLS.has(call.kind)) {
						const name = calleeName(call);
						fields.call = name;
						const args = children(call).slice(1);
						if (READS.has(name) && args.length === 1) fields.target = this.localOf(args[0]);
					}
				}
				const choice = siteKind === 'declaration' || siteKind === 'statement' ? this.choice(c) : null;
				if (choice) fields.choice = { then: this.shown(choice.then), otherwise: this.shown(choice.otherwise) };
				const site = this.site(line, siteKind, fields);
				this.insert(this.start(c), `${this.step(site, visible, choice ? 'test_step' : 'step')}; ${after}`);
				if (choice) {
					this.wrap(choice.test, `${TRACE}test(`);
					this.sites[site].choice = { condition: this.condition(choice.test), ...fields.choice };
				}
				return [...visible, ...declared];
			}
		}
		return visible;
	}

	// Main, and the functions of main.cpp beside it, in the order of the
	// source, each with its locals.  A function the tracer cannot follow is
	// left untraced, with a note.
	run(functions) {
		for (const fn of functions) {
			this.fn = fn;
			const kept = { edits: this.edits.length, sites: this.sites.length, loops: this.loops, notes: this.notes.length };
			this.locals = this.collect(fn);
			this.localIndex = new Map(this.locals.map((local, i) => [local.decl.id, i]));
			this.functions.push({ decl: fn, name: this.nameOf(fn), locals: this.locals });
			const body = children(fn).find((c) => c.kind === 'CompoundStmt');
			const parameters = children(fn).filter((c) => c.kind === 'ParmVarDecl');
			// Its depth in calls, for as long as it runs.
			this.insert(this.start(body) + 1, ` ${TRACE}Frame engine_trace_frame; `);
			if (fn === this.main) {
				const visible = this.block(body, parameters);
				// Main's end, where a run that returns no status of its own ends.
				const closing = this.end(body) - 1;
				const site = this.site(this.lineOf(closing), 'end');
				this.insert(closing, `${this.step(site, visible)}; `);
				continue;
			}
			try {
				this.block(body, parameters);
			} catch (error) {
				if (!(error instanceof Failure)) throw error;
				this.edits.length = kept.edits;
				this.sites.length = kept.sites;
				this.loops = kept.loops;
				this.notes.length = kept.notes;
				this.breakable = [];
				this.switches = [];
				this.functions.pop();
				this.notes.push({ line: error.line, message: `${this.nameOf(fn)} is not traced: ${error.words}` });
			}
		}
		this.describeTypes();
		insertChecks(this, functions);
		const sorted = [...this.edits].sort((a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2]);
		const out = [];
		let at = 0;
		for (const [offset, , , text] of sorted) {
			out.push(this.text.slice(at, offset), text);
			at = offset;
		}
		out.push(this.text.slice(at));
		return out.join('');
	}
}

// The structures and enumerations main.cpp defines outside functions, each
// given, beside it, the function that writes its value to the trace
// (trace.h, put): a structure's as a friend in its body, which sees its
// private members; an enumeration's beside it, or as a friend of the
// structure it is declared in, where lookup by argument finds it.
Tracer.prototype.describeTypes = function describeTypes() {
	this.types = [];
	const own = (c) => {
		const at = place(c.loc ?? c.range.begin).offset;
		return c.name && at !== undefined && this.text.slice(at, at + c.name.length) === c.name;
	};
	const visit = (c, record) => {
		for (const child of children(c)) {
			if (child.kind === 'CXXRecordDecl' && child.completeDefinition && !child.isImplicit && child.tagUsed !== 'union' && own(child)) {
				const close = place(child.range.end).offset;
				if (this.text[close] !== '}') continue;
				const fields = children(child).filter((f) => f.kind === 'FieldDecl' && f.name);
				const type = this.types.push({ kind: 'struct', name: child.name, fields: fields.map((f) => f.name) }) - 1;
				const puts = fields.map((f) => {
					const member = f.isBitfield ? `static_cast<decltype(v.${f.name})>(v.${f.name})` : `v.${f.name}`;
					return `${TRACE}put(w, ${member}); `;
				});
				this.insert(
					close,
					` friend void engine_trace_put(${TRACE}Writer &w, const ${child.name} &v) { ${TRACE}begin_struct(w, ${type}u); ${puts.join('')}${TRACE}end_struct(w); } `,
				);
				visit(child, child);
			} else if (child.kind === 'EnumDecl' && own(child)) {
				const enumerators = [];
				let next = 0n;
				for (const e of children(child).filter((e) => e.kind === 'EnumConstantDecl')) {
					const constant = children(e).find((v) => v.kind === 'ConstantExpr' && v.value !== undefined);
					if (constant) next = BigInt(constant.value);
					else if (children(e).length) break; // a value the tree does not give
					enumerators.push({ name: e.name, value: String(next) });
					next += 1n;
				}
				const type = this.types.push({ kind: 'enum', name: child.name, enumerators }) - 1;
				const writer = `void engine_trace_put(${TRACE}Writer &w, ${child.name} v) { ${TRACE}put_enum(w, ${type}u, v); }`;
				if (record) {
					this.insert(place(record.range.end).offset, ` friend ${writer} `);
				} else {
					const end = this.end(child);
					const [after] = tokens(this.text, end, this.text.length);
					if (after?.spelling === ';') this.insert(after.end, ` inline ${writer}`);
				}
			} else if (child.kind === 'NamespaceDecl' || child.kind === 'LinkageSpecDecl' || child.kind === 'ClassTemplateDecl') {
				visit(child, child.kind === 'ClassTemplateDecl' ? record : null);
			}
		}
	};
	visit(this.ast, null);
};

const METHODS = new Set(['CXXMethodDecl', 'CXXConstructorDecl', 'CXXDestructorDecl']);

// The functions main.cpp defines, main among them, in the order of the
// source, each with the name its sites carry: its free functions, the
// member functions of its classes and structs, in the class or out of it
// (`Rect::area`), and its lambdas (by the variable a lambda initialises:
// `add`, or else `lambda at line 7`).  Not those of a header the prelude
// does not hold (each node's offset is in its own file: one of main.cpp's
// spells its name there, and its body's braces).  A template is not
// traced: a note at its line says so.
function ownFunctions(ast, text, main, notes) {
	const found = [];
	const lineAt = (offset) => text.slice(0, offset).split('\n').length;
	const defined = (fn, lambda = false) => {
		if (fn.isImplicit || !fn.name) return false;
		const body = children(fn).find((b) => b.kind === 'CompoundStmt');
		if (!body || !fn.loc || fn.loc.offset === undefined) return false;
		const at = place(fn.loc).offset;
		const [open, close] = [place(body.range.begin).offset, place(body.range.end).offset];
		const spelled = lambda ? text[at] === '[' : text.startsWith(fn.name.startsWith('operator') ? 'operator' : fn.name, at);
		return spelled && text[open] === '{' && text[close] === '}';
	};
	const records = new Map(); // a class's id: its name, `Outer::Inner` for one inside another
	const record = (c, outer) => {
		if (c.isImplicit || !c.name) return;
		const name = outer ? `${outer}::${c.name}` : c.name;
		records.set(c.id, name);
		for (const member of children(c)) {
			if (member.kind === 'CXXRecordDecl') record(member, name);
			else if (METHODS.has(member.kind) && defined(member)) found.push([member, `${name}::${member.name}`]);
		}
	};
	const variables = [];
	for (const c of children(ast)) {
		if (c === main || (c.kind === 'FunctionDecl' && defined(c))) found.push([c, c.name]);
		else if (c.kind === 'CXXRecordDecl') record(c, null);
		else if (METHODS.has(c.kind) && records.has(c.parentDeclContextId) && defined(c))
			found.push([c, `${records.get(c.parentDeclContextId)}::${c.name}`]);
		else if (c.kind === 'VarDecl') variables.push(c);
		else if ((c.kind === 'FunctionTemplateDecl' || c.kind === 'ClassTemplateDecl') && c.loc?.offset !== undefined) {
			const at = place(c.loc).offset;
			if (c.name && text.startsWith(c.name, at))
				notes.push({ line: lineAt(at), message: `the template ${c.name} is not traced: its lines do not light` });
		}
	}
	// A lambda's body is its call operator's (the pattern's, for one that
	// takes `auto`).
	const lambdas = (node, variable) => {
		for (const child of children(node)) {
			if (child.kind === 'CXXRecordDecl' && !child.isImplicit) {
				// A class of a function's own.
				const before = found.length;
				record(child, null);
				for (const [fn] of found.slice(before)) lambdas(fn, null);
				continue;
			}
			if (child.kind !== 'LambdaExpr') {
				lambdas(child, child.kind === 'VarDecl' ? child : CONVERSIONS.has(child.kind) ? variable : null);
				continue;
			}
			const [closure] = children(child).filter((k) => k.kind === 'CXXRecordDecl');
			const operator = children(closure ?? {})
				.flatMap((m) =>
					m.kind === 'FunctionTemplateDecl'
						? children(m)
								.filter((k) => k.kind === 'CXXMethodDecl')
								.slice(0, 1)
						: [m],
				)
				.find((m) => m.kind === 'CXXMethodDecl' && m.name === 'operator()');
			if (!operator || !defined(operator, true)) continue;
			const at = place(operator.loc).offset;
			found.push([operator, variable?.name ?? `lambda at line ${lineAt(at)}`]);
			lambdas(operator, null);
		}
	};
	for (const [fn] of [...found]) lambdas(fn, null);
	for (const variable of variables) lambdas({ inner: [variable] }, null);
	return found.sort(([a], [b]) => place(a.range.begin).offset - place(b.range.begin).offset);
}

// The definition of main in the tree, or null.
export function findMain(ast) {
	const found = children(ast).filter(
		(c) => c.kind === 'FunctionDecl' && c.name === 'main' && children(c).some((b) => b.kind === 'CompoundStmt'),
	);
	return found.length ? found[found.length - 1] : null;
}

// `source`: main.cpp's bytes; `ast`: clang's JSON tree of it; `sourcePath`:
// the name the #line gives (diagnostics of the traced copy point there);
// `program` and `shownPath` go into the metadata.  Returns {traced, meta,
// notes}: the traced copy as bytes, the metadata as the page reads it, and
// the locals left out; throws a Failure for a form it cannot follow.
export function instrument({ source, ast, program, sourcePath, shownPath }) {
	const text = latin1(source);
	const notes = [];
	const main = findMain(ast);
	if (main === null) throw new Failure(0, 'no main');
	const tracer = new Tracer(text, main, notes);
	tracer.ast = ast;
	const functions = ownFunctions(ast, text, main, notes);
	tracer.names = new Map(functions);
	const traced = tracer.run(functions.map(([fn]) => fn));
	const head = tracedHead(sourcePath);
	const meta = {
		program,
		path: shownPath,
		source: new TextDecoder().decode(source),
		// Main's locals, as every function's are in `functions`.
		locals: localsMeta(tracer.functions.find((f) => f.decl === main)?.locals ?? []),
		functions: tracer.functions.map((f) => ({ name: f.name, locals: localsMeta(f.locals) })),
		types: tracer.types,
		sites: tracer.sites,
		statements: [...new Set(tracer.sites.map((s) => s.line))].sort((a, b) => a - b),
		reads: [...tracer.reads].sort((a, b) => a - b),
	};
	// The trace holds this many sites and loops (trace.h).
	const limits =
		`\nstatic_assert(${tracer.sites.length} <= ::engine_trace::max_sites && ` +
		`${tracer.loops} <= ::engine_trace::max_loops, "main is too long to trace");\n`;
	return { traced: latin1Bytes(head + traced + limits), meta, notes };
}

// A function's locals as the metadata gives them: each {name, type, kind}
// and where its step keeps it, `slot` or `value` (its number).
function localsMeta(locals) {
	return locals.map(({ decl, kind, parameter, slot, value }) => ({
		name: decl.name,
		type: decl.type.qualType,
		kind,
		...(slot === undefined ? { value } : { slot }),
		...(parameter ? { parameter } : {}),
	}));
}

// What a copy of main.cpp starts with, traced or not: the #line that gives
// every line back its number in `sourcePath`.  trace.h comes with the
// prelude.
export function tracedHead(sourcePath) {
	const quoted = sourcePath.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
	return `#line 1 "${quoted}"\n`;
}

// The metadata as the build writes it to P.json.
export function metadataText(meta) {
	return `${JSON.stringify(meta, null, 1)}\n`;
}
