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
			if (!c.name) return;
			if (locals.length === MAX_LOCALS) {
				this.notes.push({ line: this.startLine(c), message: `local '${c.name}' is not traced: ${fn.name} has more than ${MAX_LOCALS}` });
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
		const text = this.source(this.start(c), this.end(c))
			.replace(/[ \t]*\n\s*/g, ' ')
			.trim();
		return text.endsWith(';') ? text.slice(0, -1) : text;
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
			...(this.fn === this.main ? {} : { function: this.fn.name }),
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
	// `blankAt`: where a blank test (for (;;)) stands.
	loop(c, kind, line, condition, wrapAt, visible, blankAt = null) {
		const index = this.loops++;
		this.insert(this.start(c), `${TRACE}enter<${index}>(); `);
		const described = { text: '', pieces: [''], parts: [] };
		const site = this.site(line, kind, { loop: index, condition: described });
		if (condition === null) {
			this.insert(blankAt, `(${this.step(site, visible, 'test_step')}, ${TRACE}loop_test<${index}>(true))`);
			return;
		}
		this.insert(wrapAt[0], `(${this.step(site, visible, 'test_step')}, ${TRACE}loop_test<${index}>(`);
		Object.assign(described, this.condition(condition));
		this.insert(wrapAt[1], '))', true);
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
				const condition = parts.slice(0, -1).find((p) => this.start(p) >= firstEnd && this.end(p) <= secondStart) ?? null;
				this.loop(c, 'for', line, condition, [firstEnd, secondStart], inner, firstEnd);
				this.breakable.push('loop');
				this.body(last, inner);
				this.breakable.pop();
				break;
			}
			case 'WhileStmt': {
				const toks = this.header(c);
				if (parts.slice(0, -1).some((p) => p.kind === 'DeclStmt' || p.kind === 'VarDecl'))
					throw new Failure(line, 'a while condition that declares is not traced');
				this.loop(c, 'while', line, parts[0], [toks[0].end, toks[toks.length - 1].start], visible);
				this.breakable.push('loop');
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
				this.breakable.push('loop');
				this.body(loopBody, visible);
				this.breakable.pop();
				this.loop(c, 'do while', this.lineOf(toks[at].start), parts[1], [header[0].end, header[header.length - 1].start], visible);
				break;
			}
			case 'IfStmt': {
				if (parts.slice(0, -2).some((p) => p.kind === 'DeclStmt' || p.kind === 'VarDecl'))
					throw new Failure(line, 'an if with a declaration is not traced');
				const header = this.header(c);
				const close = header[header.length - 1].end;
				// parts: the test, then, else (if any)
				const branches = parts.filter((p) => this.start(p) >= close);
				let otherwise = null;
				if (branches.length === 2) otherwise = branches[1].kind === 'IfStmt' ? 'else if' : 'else';
				const site = this.site(line, elseOf ? 'else if' : 'if', { condition: null, otherwise });
				this.insert(this.start(c), `${this.step(site, visible, 'test_step')}; `);
				this.wrap(parts[0], `${TRACE}test(`);
				this.sites[site].condition = this.condition(parts[0]);
				branches.forEach((branch, i) => this.body(branch, visible, i === 1 && branch.kind === 'IfStmt'));
				break;
			}
			case 'SwitchStmt': {
				if (parts.length !== 2) throw new Failure(line, 'a switch with a declaration is not traced');
				const tested = withoutConversions(parts[0]);
				const site = this.site(line, 'switch', { condition: { text: this.shown(parts[0]), kind: valueKind(tested.type) } });
				this.insert(this.start(c), `${this.step(site, visible, 'test_step')}; `);
				this.wrap(parts[0], `${TRACE}jump(`);
				this.breakable.push('switch');
				this.switches.push(site);
				this.body(last, visible);
				this.switches.pop();
				this.breakable.pop();
				break;
			}
			case 'CXXForRangeStmt':
				throw new Failure(line, 'a range-based for loop is not traced');
			case 'GotoStmt':
				throw new Failure(line, 'a goto is not traced');
			case 'LabelStmt':
				throw new Failure(line, 'a labelled statement is not traced');
			case 'CXXTryStmt':
				throw new Failure(line, 'a try block is not traced');
			default: {
				const fields = { text: this.shown(c) };
				let declared = [];
				let siteKind;
				if (kind === 'DeclStmt') {
					siteKind = 'declaration';
					declared = parts.filter((d) => d.kind === 'VarDecl');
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
					fields.leaves = this.breakable.length ? this.breakable[this.breakable.length - 1] : null;
				} else if (kind === 'ContinueStmt') {
					siteKind = 'continue';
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
				const site = this.site(line, siteKind, fields);
				this.insert(this.start(c), `${this.step(site, visible)}; `);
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
			this.functions.push({ decl: fn, name: fn.name, locals: this.locals });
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
				this.notes.push({ line: error.line, message: `${fn.name} is not traced: ${error.words}` });
			}
		}
		this.describeTypes();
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

// The functions main.cpp defines at its top level, main among them, in
// the order of the source: not those of a header the prelude does not hold
// (each node's offset is in its own file: one of main.cpp's spells its name
// there, and its body's braces), nor templates, members or lambdas.
function ownFunctions(ast, text, main) {
	return children(ast).filter((c) => {
		if (c === main) return true;
		if (c.kind !== 'FunctionDecl' || c.isImplicit || !c.name) return false;
		const body = children(c).find((b) => b.kind === 'CompoundStmt');
		if (!body || !c.loc || c.loc.offset === undefined) return false;
		const at = place(c.loc).offset;
		const [open, close] = [place(body.range.begin).offset, place(body.range.end).offset];
		return text.slice(at, at + c.name.length) === c.name && text[open] === '{' && text[close] === '}';
	});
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
	const traced = tracer.run(ownFunctions(ast, text, main));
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
