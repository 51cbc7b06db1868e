// The checks a traced copy makes of what a learner's program may do wrong
// and C++ lets pass (engine/faults.h): each index into a C array, a
// std::vector, a std::array or a std::string; each read of a local that
// was declared without a value; the depth of the file's own calls.  They
// are inserted as the tracer inserts its steps (instrument.mjs), so every
// line keeps its number, and each check hands on what it was given.
// Signed overflow and division by zero are the compiler's checks
// (faultOptions); this pass only tells the runtime where the program's %
// stand, so that a remainder by zero is said as one.

// The compiler's own checks, answered by engine/faults.cpp.  A fault ends
// the run, so the handlers never return.
export const faultOptions = ['-fsanitize=signed-integer-overflow,integer-divide-by-zero,array-bounds', '-fno-sanitize-recover=all'];

const FAULTS = '::engine_faults::';
const CONVERSIONS = new Set(['ImplicitCastExpr', 'ParenExpr', 'MaterializeTemporaryExpr', 'ConstantExpr']);
// The containers whose operator[] is checked, by the type of the object
// indexed; a string's index names its characters.
const CONTAINER = /^std::(?:__\d+::)?(vector|array|basic_string|string)\b/;
// The scalar types of a local whose reads are checked.
const SCALAR =
	/^(?:(?:un)?signed )?(?:char|short|int|long|long long|short int|long int|long long int|unsigned|signed)$|^(?:bool|float|double|long double|char8_t|char16_t|char32_t|wchar_t)$/;
// The expressions an object indexed may be, to be named twice (its size is
// asked for): nothing that calls or changes anything.
const PURE = new Set([
	'DeclRefExpr',
	'MemberExpr',
	'CXXThisExpr',
	'ImplicitCastExpr',
	'ParenExpr',
	'ArraySubscriptExpr',
	'IntegerLiteral',
	'CharacterLiteral',
]);

function children(node) {
	return (node.inner ?? []).filter((c) => c.kind !== undefined);
}

function typeOf(node) {
	return (node.type?.desugaredQualType ?? node.type?.qualType ?? '')
		.replace(/\b(const|volatile)\b/g, '')
		.replace(/&/g, '')
		.replace(/\s+/g, ' ')
		.trim();
}

function bare(node) {
	while (CONVERSIONS.has(node.kind) && children(node).length === 1) node = children(node)[0];
	return node;
}

function isPure(node) {
	if (node.kind === 'CXXOperatorCallExpr') {
		const [callee, ...args] = children(node);
		return bare(callee).referencedDecl?.name === 'operator[]' && args.every(isPure);
	}
	if (node.kind === 'UnaryOperator') return node.opcode === '*' && children(node).every(isPure);
	return PURE.has(node.kind) && children(node).every(isPure);
}

// A text as a C++ string literal.
function literal(text) {
	return `"${text.replace(/[\\"]/g, (c) => `\\${c}`).replace(/[\r\n\t]+/g, ' ')}"`;
}

class Checks {
	constructor(tracer) {
		this.tracer = tracer;
		this.text = tracer.text;
		this.given = 0; // flags declared so far
		this.remainders = []; // offsets of the operators %, %=
	}

	// The node's source on one line, for a sentence.
	named(node) {
		return literal(this.tracer.shown(node));
	}

	raw(node) {
		return this.text.slice(this.tracer.start(node), this.tracer.end(node));
	}

	// Each node of the function's body with its parents, innermost last,
	// lambdas' bodies included; not a class's, where a lambda's body is
	// dumped again as its call operator's.
	*nodes(node, parents = []) {
		yield [node, parents];
		const inner = [...parents, node];
		for (const child of children(node)) if (child.kind !== 'CXXRecordDecl') yield* this.nodes(child, inner);
	}

	function(fn) {
		const body = children(fn).find((c) => c.kind === 'CompoundStmt');
		if (!body) return;
		const all = [...this.nodes(body)];
		for (const [node] of all) this.subscript(node);
		// A jump over a flag's declaration would not compile.
		if (!all.some(([node]) => node.kind === 'GotoStmt' || node.kind === 'IndirectGotoStmt')) this.unset(all);
		for (const [node] of all) {
			if ((node.kind === 'BinaryOperator' && node.opcode === '%') || (node.kind === 'CompoundAssignOperator' && node.opcode === '%=')) {
				const [left, right] = children(node);
				const at = this.text.indexOf('%', this.tracer.end(left));
				if (at >= 0 && at < this.tracer.start(right)) this.remainders.push(at);
			}
		}
		// Main is not called again; a constant expression may not count.
		if (fn.name !== 'main' && !fn.constexpr && !fn.consteval)
			this.tracer.insert(this.tracer.start(body) + 1, ` ${FAULTS}Call engine_faults_call(${literal(fn.name)});`);
	}

	subscript(node) {
		let object, index, size;
		let what = '';
		if (node.kind === 'ArraySubscriptExpr') {
			const [base, other] = children(node);
			if (base.kind !== 'ImplicitCastExpr' || base.castKind !== 'ArrayToPointerDecay') return;
			object = children(base)[0];
			if (!/\[\d+\]/.test(object.type?.desugaredQualType ?? object.type?.qualType ?? '')) return;
			index = other;
			// Not evaluated: the array may be any expression.
			const array = `(${this.raw(object)})`;
			size = `sizeof ${array} / sizeof ${array}[0]`;
		} else if (node.kind === 'CXXOperatorCallExpr') {
			const [callee, indexed, argument] = children(node);
			if (!argument || bare(callee).referencedDecl?.name !== 'operator[]') return;
			const container = CONTAINER.exec(typeOf(indexed));
			if (!container || !isPure(indexed)) return;
			object = indexed;
			index = argument;
			size = `(${this.raw(object)}).size()`;
			if (container[1] === 'basic_string' || container[1] === 'string') what = `, ${FAULTS}characters`;
		} else {
			return;
		}
		this.tracer.wrap(index, `${FAULTS}index(`, `, ${size}, ${this.named(object)}${what})`);
	}

	// The scalar locals declared without a value, each with a flag beside
	// it that its first write sets; a read checks the flag.  A local named
	// in a lambda, or in its own declaration, is left alone.
	unset(all) {
		const tracked = new Map();
		for (const [node, parents] of all) {
			const statement = parents[parents.length - 1];
			const block = parents[parents.length - 2];
			const above = parents[parents.length - 3];
			if (
				node.kind !== 'VarDecl' ||
				statement?.kind !== 'DeclStmt' ||
				block?.kind !== 'CompoundStmt' ||
				// Declarations a switch's labels jump over may not initialise.
				above?.kind === 'SwitchStmt' ||
				node.init !== undefined ||
				node.storageClass !== undefined ||
				!SCALAR.test(typeOf(node)) ||
				this.text[this.tracer.end(statement) - 1] !== ';'
			)
				continue;
			tracked.set(node.id, { node, statement, uses: [], skip: false });
		}
		for (const [node, parents] of all) {
			const local = node.kind === 'DeclRefExpr' && tracked.get(node.referencedDecl?.id);
			if (!local) continue;
			if (parents.some((p) => p.kind === 'LambdaExpr' || p === local.statement)) {
				local.skip = true;
				continue;
			}
			// Not evaluated.
			if (parents.some((p) => p.kind === 'UnaryExprOrTypeTraitExpr' || p.kind === 'CXXTypeidExpr')) continue;
			let i = parents.length - 1;
			let under = node;
			while (i >= 0 && parents[i].kind === 'ParenExpr') under = parents[i--];
			const user = parents[i];
			let use = 'give';
			if (user?.kind === 'ImplicitCastExpr' && user.castKind === 'LValueToRValue') use = 'read';
			else if (user?.kind === 'CompoundAssignOperator' && children(user)[0] === under) use = 'update';
			else if (user?.kind === 'UnaryOperator' && ['++', '--'].includes(user.opcode)) use = 'update';
			local.uses.push([node, use]);
		}
		const flags = new Map();
		for (const local of tracked.values()) {
			if (local.skip || !local.uses.some(([, use]) => use !== 'give')) continue;
			const flag = `engine_given_${this.given++}`;
			if (!flags.has(local.statement)) flags.set(local.statement, []);
			flags.get(local.statement).push(`${flag} = false`);
			const name = literal(local.node.name);
			for (const [node, use] of local.uses) {
				if (use === 'give') this.tracer.wrap(node, `${FAULTS}give(`, `, ${flag})`);
				else this.tracer.wrap(node, `${FAULTS}${use}(`, `, ${flag}, ${name})`);
			}
		}
		for (const [statement, declared] of flags) this.tracer.insert(this.tracer.end(statement), ` bool ${declared.join(', ')};`, true);
	}

	// Where each % stands in the traced copy, by line and column, as the
	// compiler's check of a division names its place: the inserted text
	// before it on its line moves it right.
	remaindersTable() {
		if (this.remainders.length === 0) return;
		const places = this.remainders.map((at) => {
			const lineStart = this.text.lastIndexOf('\n', at - 1) + 1;
			let column = at - lineStart + 1;
			for (const [offset, , , text] of this.tracer.edits) if (offset >= lineStart && offset <= at) column += text.length;
			return `${this.tracer.lineOf(at)}, ${column}`;
		});
		// On a line of its own after the last, which may be a comment.
		this.tracer.insert(this.text.length, `\nextern "C" const unsigned engine_faults_remainders[] = {${places.join(', ')}, 0};`, true);
	}
}

// Adds the checks to the functions the tracer has traced, after its own
// insertions (so that its wrappers hold these).
export function insertChecks(tracer, functions) {
	const checks = new Checks(tracer);
	for (const fn of functions) checks.function(fn);
	checks.remaindersTable();
}
