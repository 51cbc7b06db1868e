// Writes a traced copy of a program's main.cpp and its metadata, from
// clang's JSON syntax tree of it (clang.mjs: parse).  The same code runs
// under Node for the site's build and in the page for an edited program.
//
// The copy calls ::engine_trace::step(line, mask, locals...) before each
// statement of main, with the values of main's locals (mask: which of them
// are in scope there).  Nothing inserted holds a newline, so after the one
// #line at the top every line keeps its number in the real main.cpp.
//
// How lines count:
// - a statement counts once each time it starts;
// - a for or while line counts each test of its condition (the last,
//   failing test included), and a do's while line likewise; the loop
//   statement itself adds no step, so `for (i = 0; i < n; ...)` counts n + 1;
// - an if line counts once each time its condition is tested, and each
//   else-if on its own line as it is reached;
// - case and default labels add no step: the statements under them light.

const READS = new Set(['read_integer', 'read_character', 'read_raw_character']);
// Main's locals the page shows, by their type without its qualifiers.
const TYPES = {
	'char': 'char',
	'signed char': 'char',
	'unsigned char': 'char',
	'int': 'int32',
	'bool': 'bool',
};
// Must match trace.h.
export const MAX_LOCALS = 14;
export const MAX_LINES = 4096;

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
	for (let i = 0; i < bytes.length; i += 8192)
		s += String.fromCharCode(...bytes.subarray(i, i + 8192));
	return s;
}

export function latin1Bytes(text) {
	const bytes = new Uint8Array(text.length);
	for (let i = 0; i < text.length; ++i)
		bytes[i] = text.charCodeAt(i);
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

function canonicalType(type) {
	const spelled = type.desugaredQualType ?? type.qualType;
	return spelled.replace(/\b(const|volatile)\b/g, '').replace(/\s+/g, ' ').trim();
}

// The name a call calls, as libclang spells a call: the function's or the
// member's.
function calleeName(call) {
	let callee = children(call)[0];
	while (callee && (callee.kind === 'ImplicitCastExpr' || callee.kind === 'ParenExpr'))
		callee = children(callee)[0];
	if (!callee)
		return null;
	if (callee.kind === 'DeclRefExpr')
		return callee.referencedDecl?.name ?? null;
	if (callee.kind === 'MemberExpr')
		return callee.name ?? null;
	return null;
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
			while (i < end && text[i] !== '\n')
				++i;
		} else if (c === '/' && text[i + 1] === '*') {
			const close = text.indexOf('*/', i + 2);
			i = close < 0 ? end : close + 2;
		} else if (/[A-Za-z_0-9]/.test(c)) {
			// A number may hold dots (and signs after an exponent, which
			// do not matter here).
			const word = /[0-9]/.test(c) ? /[A-Za-z_0-9.']/ : /[A-Za-z_0-9]/;
			let j = i;
			while (j < end && word.test(text[j]))
				++j;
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
			list.push({spelling: text.slice(i, j), start: i, end: j});
			i = j;
		} else if (c === '"' || c === "'") {
			const j = literalEnd(text, i, end);
			list.push({spelling: text.slice(i, j), start: i, end: j});
			i = j;
		} else {
			list.push({spelling: c, start: i, end: i + 1});
			++i;
		}
	}
	return list;
}

function literalEnd(text, i, end) {
	const quote = text[i];
	let j = i + 1;
	while (j < end && text[j] !== quote && text[j] !== '\n')
		j += text[j] === '\\' ? 2 : 1;
	return Math.min(j + 1, end);
}

class Instrumenter {
	constructor(text, main, notes) {
		this.text = text;
		this.main = main;
		this.edits = []; // [offset, rank, order, text]; closings rank first
		this.lines = new Set();
		this.reads = new Set();
		this.locals = [];
		this.lineStarts = [0];
		for (let i = 0; i < text.length; ++i) {
			if (text[i] === '\n')
				this.lineStarts.push(i + 1);
		}
		for (const c of this.own(main)) {
			if (c.kind === 'VarDecl') {
				// The page shows characters, integers and flags; a local of
				// any other type is left out of the trace.
				if (!(canonicalType(c.type) in TYPES)) {
					notes.push({line: this.startLine(c),
						message: `local '${c.name}' of type ${c.type.qualType} is not traced`});
					continue;
				}
				this.locals.push(c);
			} else if ((c.kind === 'CallExpr' || c.kind === 'CXXMemberCallExpr') && READS.has(calleeName(c))) {
				this.reads.add(this.startLine(c));
			}
		}
		if (this.locals.length > MAX_LOCALS)
			throw new Failure(0, `more than ${MAX_LOCALS} locals in main`);
	}

	// c and what is under it, but not the insides of a lambda, whose locals
	// and statements are not main's.
	* own(c) {
		yield c;
		for (const child of children(c)) {
			if (child.kind !== 'LambdaExpr')
				yield* this.own(child);
		}
	}

	lineOf(offset) {
		let lo = 0;
		let hi = this.lineStarts.length - 1;
		while (lo < hi) {
			const mid = (lo + hi + 1) >> 1;
			if (this.lineStarts[mid] <= offset)
				lo = mid;
			else
				hi = mid - 1;
		}
		return lo + 1;
	}

	start(c) {
		return place(c.range.begin).offset;
	}

	// Just after c's last token, as libclang's extents end.
	extentEnd(c) {
		const end = place(c.range.end);
		return end.offset + end.tokLen;
	}

	startLine(c) {
		return this.lineOf(this.start(c));
	}

	edit(offset, text, closing = false) {
		this.edits.push([offset, closing ? 0 : 1, this.edits.length, text]);
	}

	step(line, visible) {
		if (line >= MAX_LINES)
			throw new Failure(line, 'main.cpp is too long to trace');
		this.lines.add(line);
		// An outer local hidden by an inner one of the same name is out of
		// sight; only the innermost is passed.
		const named = new Map();
		for (const c of visible)
			named.set(c.name, c);
		const traced = new Set(this.locals.map((c) => c.id));
		const shown = new Set([...named.values()].map((c) => c.id).filter((id) => traced.has(id)));
		let mask = 0;
		const values = [];
		this.locals.forEach((c, i) => {
			if (shown.has(c.id)) {
				mask |= 1 << i;
				values.push(c.name);
			} else {
				values.push('0');
			}
		});
		return `::engine_trace::step(${[String(line), `${mask >>> 0}u`, ...values].join(', ')})`;
	}

	// Offset just after the statement c, its semicolon included.
	endOf(c) {
		const end = this.extentEnd(c);
		if ('};'.includes(this.text[end - 1]))
			return end;
		const [next] = tokens(this.text, end, this.extentEnd(this.main));
		if (next && next.spelling === ';')
			return next.end;
		throw new Failure(this.lineOf(end), "no ';' after the statement");
	}

	tokensOf(c) {
		return tokens(this.text, this.start(c), this.extentEnd(c));
	}

	// The tokens of c's parenthesised header, from its '(' to its ')'.
	header(c, keywordIndex = 0) {
		const toks = this.tokensOf(c).slice(keywordIndex);
		const line = this.startLine(c);
		if (toks.length < 2 || toks[1].spelling !== '(')
			throw new Failure(line, 'unexpected loop header');
		let depth = 0;
		for (let i = 1; i < toks.length; ++i) {
			depth += toks[i].spelling === '(' ? 1 : toks[i].spelling === ')' ? -1 : 0;
			if (depth === 0)
				return toks.slice(1, i + 1);
		}
		throw new Failure(line, 'unbalanced loop header');
	}

	wrapCondition(openEnd, closeStart, line, visible) {
		if (!this.text.slice(openEnd, closeStart).trim()) {
			this.edit(openEnd, `(${this.step(line, visible)}, true)`);
			return;
		}
		this.edit(openEnd, `(${this.step(line, visible)}, `);
		this.edit(closeStart, ')', true);
	}

	block(c, visible) {
		let inScope = [...visible];
		for (const child of children(c))
			inScope = this.statement(child, inScope);
	}

	// A then, else or loop body: braced so that a step can go first.
	body(c, visible) {
		if (c.kind === 'CompoundStmt') {
			this.block(c, visible);
			return;
		}
		this.edit(this.start(c), '{ ');
		this.statement(c, visible);
		this.edit(this.endOf(c), ' }', true);
	}

	// Instruments c where a statement may be added before it; returns the
	// locals in scope after it.
	statement(c, visible) {
		const kind = c.kind;
		const line = this.startLine(c);
		const parts = children(c);
		switch (kind) {
		case 'CompoundStmt':
			this.block(c, visible);
			break;
		case 'CaseStmt':
		case 'DefaultStmt':
			// The label stays first so that the jump to it meets the step.
			return this.statement(parts[parts.length - 1], visible);
		case 'NullStmt':
			break;
		case 'ForStmt': {
			const toks = this.header(c);
			let depth = 0;
			const semis = [];
			for (const t of toks) {
				depth += t.spelling === '(' ? 1 : t.spelling === ')' ? -1 : 0;
				if (depth === 1 && t.spelling === ';')
					semis.push(t);
			}
			if (semis.length !== 2)
				throw new Failure(line, 'unexpected for header');
			const inner = [...visible];
			const first = parts[0];
			if (first && first.kind === 'DeclStmt' && this.extentEnd(first) <= semis[0].end)
				inner.push(...children(first).filter((d) => d.kind === 'VarDecl'));
			this.wrapCondition(semis[0].end, semis[1].start, line, inner);
			this.body(parts[parts.length - 1], inner);
			break;
		}
		case 'WhileStmt': {
			const toks = this.header(c);
			if (parts.slice(0, -1).some((p) => p.kind === 'DeclStmt' || p.kind === 'VarDecl'))
				throw new Failure(line, 'a while condition that declares is not traced');
			this.wrapCondition(toks[0].end, toks[toks.length - 1].start, line, visible);
			this.body(parts[parts.length - 1], visible);
			break;
		}
		case 'DoStmt': {
			const loopBody = parts[0];
			const toks = this.tokensOf(c);
			const after = this.endOf(loopBody);
			const at = toks.findIndex((t) => t.start >= after && t.spelling === 'while');
			const cond = this.header(c, at);
			this.body(loopBody, visible);
			this.wrapCondition(cond[0].end, cond[cond.length - 1].start,
				this.lineOf(toks[at].start), visible);
			break;
		}
		case 'IfStmt': {
			const toks = this.header(c);
			const close = toks[toks.length - 1].end;
			const branches = parts.filter((p) => this.start(p) >= close);
			if (parts.filter((p) => this.start(p) < close).some((p) => p.kind === 'DeclStmt' || p.kind === 'VarDecl'))
				throw new Failure(line, 'an if with a declaration is not traced');
			this.edit(this.start(c), `${this.step(line, visible)}; `);
			for (const branch of branches)
				this.body(branch, visible);
			break;
		}
		case 'SwitchStmt':
			this.edit(this.start(c), `${this.step(line, visible)}; `);
			this.body(parts[parts.length - 1], visible);
			break;
		case 'CXXForRangeStmt':
			throw new Failure(line, 'a range-based for loop is not traced');
		case 'GotoStmt':
			throw new Failure(line, 'a goto is not traced');
		case 'LabelStmt':
			throw new Failure(line, 'a labelled statement is not traced');
		case 'CXXTryStmt':
			throw new Failure(line, 'a try block is not traced');
		default:
			this.edit(this.start(c), `${this.step(line, visible)}; `);
			if (kind === 'DeclStmt')
				return [...visible, ...parts.filter((d) => d.kind === 'VarDecl')];
		}
		return visible;
	}

	run() {
		const body = children(this.main).find((c) => c.kind === 'CompoundStmt');
		this.block(body, []);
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

function findMain(ast) {
	const found = children(ast).filter((c) => c.kind === 'FunctionDecl' && c.name === 'main' &&
		children(c).some((b) => b.kind === 'CompoundStmt'));
	if (found.length === 0)
		throw new Failure(0, 'no main');
	return found[found.length - 1];
}

// `source`: main.cpp's bytes; `ast`: clang's JSON tree of it; `sourcePath`:
// the name the #line gives (diagnostics of the traced copy point there);
// `program` and `shownPath` go into the metadata.  Returns {traced, meta,
// notes}: the traced copy as bytes, the metadata as the page reads it, and
// the locals left out; throws a Failure for a form it cannot follow.
export function instrument({source, ast, program, sourcePath, shownPath}) {
	const text = latin1(source);
	const notes = [];
	const inst = new Instrumenter(text, findMain(ast), notes);
	const traced = inst.run();
	const quoted = sourcePath.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
	const head = '#include "trace.h"\n' +
		`extern "C" unsigned engine_trace_locals() { return ${inst.locals.length}; }\n` +
		`#line 1 "${quoted}"\n`;
	const meta = {
		program,
		path: shownPath,
		source: new TextDecoder().decode(source),
		locals: inst.locals.map((c) => ({name: c.name, type: TYPES[canonicalType(c.type)]})),
		statements: [...inst.lines].sort((a, b) => a - b),
		reads: [...inst.reads].sort((a, b) => a - b),
	};
	return {traced: latin1Bytes(head + traced), meta, notes};
}

// The metadata as the build writes it to P.json.
export function metadataText(meta) {
	return `${JSON.stringify(meta, null, 1)}\n`;
}
