#!/usr/bin/python3
"""Writes a traced copy of a program's main.cpp and its metadata.

The copy records a step (trace.h) before each statement of main, with the
values of main's locals that are in scope there; a test also records its
value and the value of each of its parts, with the operands of the parts
that compare.  Each place that records a step is a site, numbered in the
order of the source; the metadata describes every site.  Nothing inserted
holds a newline, so after the one #line at the top every line keeps its
number in the real main.cpp.  README.md says how lines count and what the
metadata holds.

Needs Debian's python3-clang-14 (run with /usr/bin/python3).
"""

import argparse
import json
import re
import sys

import clang.cindex as cindex
from clang.cindex import CursorKind as Kind
from clang.cindex import TokenKind, TypeKind

READS = {"read_integer", "read_character", "read_raw_character"}
# How the trace holds a value of each type it follows.
VALUE_KINDS = {
    TypeKind.CHAR_S: "char",
    TypeKind.CHAR_U: "char",
    TypeKind.SCHAR: "char",
    TypeKind.UCHAR: "char",
    TypeKind.INT: "int32",
    TypeKind.BOOL: "bool",
}
COMPARISONS = {"==", "!=", "<", "<=", ">", ">="}
LITERALS = {Kind.INTEGER_LITERAL, Kind.CHARACTER_LITERAL, Kind.CXX_BOOL_LITERAL_EXPR}
TRACE = "::engine_trace::"


class Failure(Exception):
    pass


def value_kind(type_):
    return VALUE_KINDS.get(type_.get_canonical().kind)


def outside_lambdas(cursor):
    """cursor and what is under it, but not the insides of a lambda, whose
    locals and statements are not main's."""
    yield cursor
    for child in cursor.get_children():
        if child.kind != Kind.LAMBDA_EXPR:
            yield from outside_lambdas(child)


def without_conversions(cursor):
    """The expression under the implicit conversions clang wraps it in."""
    while cursor.kind == Kind.UNEXPOSED_EXPR:
        children = list(cursor.get_children())
        if len(children) != 1:
            break
        cursor = children[0]
    return cursor


def without_parentheses(cursor):
    while True:
        cursor = without_conversions(cursor)
        if cursor.kind != Kind.PAREN_EXPR:
            return cursor
        cursor = next(cursor.get_children())


class Tracer:
    def __init__(self, path, text, main):
        self.path = path
        self.text = text  # the bytes of main.cpp, one character each
        self.main = main
        self.edits = []  # (offset, closing, order, text)
        self.sites = []
        self.loops = 0
        self.reads = set()
        self.locals = []
        self.breakable = []  # "loop" or "switch", innermost last
        self.switches = []  # the site of each switch we are in, innermost last
        for cursor in outside_lambdas(main):
            if cursor.kind == Kind.VAR_DECL:
                # The page shows characters, integers and flags; a local of
                # any other type is left out of the trace.
                if value_kind(cursor.type) is None:
                    print(f"{path}:{cursor.location.line}: note: local '{cursor.spelling}' "
                          f"of type {cursor.type.spelling} is not traced", file=sys.stderr)
                    continue
                self.locals.append(cursor)
            elif cursor.kind == Kind.CALL_EXPR and cursor.spelling in READS:
                self.reads.add(cursor.extent.start.line)
        self.local_index = {cursor.hash: i for i, cursor in enumerate(self.locals)}

    # ---- the text ------------------------------------------------------

    def source(self, start, end):
        """The source between two byte offsets, as text."""
        return self.text[start:end].encode("latin-1").decode("utf-8", "replace")

    def shown(self, cursor):
        """A cursor's source on one line: each line break and the indent
        after it one blank, the statement's own ';' left out."""
        text = self.source(cursor.extent.start.offset, cursor.extent.end.offset)
        return re.sub(r"[ \t]*\n\s*", " ", text).strip().removesuffix(";")

    def insert(self, offset, text, closing=False):
        """Inserts text at offset.  At one offset, what closes goes before
        what opens, an inner closing before an outer one (inserted later),
        and what opens in the order inserted (outer first)."""
        order = len(self.edits)
        self.edits.append((offset, 0 if closing else 1, -order if closing else order, text))

    def wrap(self, cursor, before, after=")"):
        self.insert(cursor.extent.start.offset, before)
        self.insert(cursor.extent.end.offset, after, closing=True)

    def tokens(self, cursor):
        return [t for t in cursor.get_tokens() if t.kind != TokenKind.COMMENT]

    def operator(self, cursor):
        """The operator of a binary or unary expression."""
        children = list(cursor.get_children())
        if cursor.kind == Kind.UNARY_OPERATOR:
            return self.tokens(cursor)[0].spelling
        left_end = children[0].extent.end.offset
        for token in self.tokens(cursor):
            if token.extent.start.offset >= left_end:
                return token.spelling
        raise Failure(f"{cursor.extent.start.line}: no operator")

    def end_of(self, cursor):
        """Offset just after the statement, its semicolon included."""
        end = cursor.extent.end.offset
        if self.text[end - 1] in "};":
            return end
        for token in cursor.translation_unit.get_tokens(
                extent=cindex.SourceRange.from_locations(cursor.extent.end, self.main.extent.end)):
            if token.kind == TokenKind.COMMENT:
                continue
            if token.spelling == ";":
                return token.extent.end.offset
            break
        raise Failure(f"{cursor.extent.end.line}: no ';' after the statement")

    def header(self, cursor, keyword_index=0):
        """The tokens of a statement's parenthesised header, '(' to ')'."""
        tokens = self.tokens(cursor)[keyword_index:]
        if len(tokens) < 2 or tokens[1].spelling != "(":
            raise Failure(f"{cursor.extent.start.line}: unexpected statement header")
        depth = 0
        for i, token in enumerate(tokens[1:], 1):
            depth += {"(": 1, ")": -1}.get(token.spelling, 0)
            if depth == 0:
                return tokens[1:i + 1]
        raise Failure(f"{cursor.extent.start.line}: unbalanced statement header")

    # ---- sites and steps ---------------------------------------------

    def site(self, line, kind, **fields):
        self.sites.append({"line": line, "kind": kind, **fields})
        return len(self.sites) - 1

    def step(self, site, visible, function="step"):
        """The call that records a step at `site` with the locals in sight."""
        # An outer local hidden by an inner one of the same name is out of
        # sight; only the innermost is passed.
        named = {}
        for cursor in visible:
            named[cursor.spelling] = cursor
        shown = {cursor.hash for cursor in named.values() if cursor.hash in self.local_index}
        mask = 0
        values = []
        for i, cursor in enumerate(self.locals):
            if cursor.hash in shown:
                mask |= 1 << i
                values.append(cursor.spelling)
            else:
                values.append("0")
        return f"{TRACE}{function}({', '.join([str(site), f'{mask}u'] + values)})"

    def local_of(self, cursor):
        """The index of the traced local an expression names, or None."""
        cursor = without_conversions(cursor)
        if cursor.kind != Kind.DECL_REF_EXPR or cursor.referenced is None:
            return None
        return self.local_index.get(cursor.referenced.hash)

    def condition(self, expression):
        """Instruments a test's parts and describes it: its text, and the
        text around each part (`pieces`: strings and part numbers)."""
        parts = []

        def leaves(cursor):
            bare = without_parentheses(cursor)
            if bare.kind == Kind.BINARY_OPERATOR and self.operator(bare) in ("&&", "||"):
                for child in bare.get_children():
                    leaves(child)
            elif bare.kind == Kind.UNARY_OPERATOR and self.operator(bare) == "!":
                leaves(next(bare.get_children()))
            else:
                parts.append(bare)

        leaves(expression)
        described = []
        pieces = []
        at = expression.extent.start.offset
        for i, part in enumerate(parts):
            pieces.append(self.source(at, part.extent.start.offset))
            pieces.append(i)
            at = part.extent.end.offset
            self.wrap(part, f"{TRACE}part<{i}>(")
            entry = {"text": self.shown(part)}
            if part.kind == Kind.BINARY_OPERATOR and self.operator(part) in COMPARISONS:
                entry["operator"] = self.operator(part)
                operands = []
                for side, child in enumerate(part.get_children()):
                    bare = without_conversions(child)
                    kind = value_kind(bare.type)
                    if kind is None:
                        operands.append(None)
                        continue
                    self.wrap(child, f"{TRACE}operand<{i}, {side}>(")
                    operands.append({"text": self.shown(child), "kind": kind,
                                     "literal": bare.kind in LITERALS})
                entry["operands"] = operands
            described.append(entry)
        pieces.append(self.source(at, expression.extent.end.offset))
        return {"text": self.shown(expression), "pieces": pieces, "parts": described}

    # ---- statements ----------------------------------------------------

    def block(self, cursor, visible):
        """Instruments a block's statements; returns the locals in sight at
        its end."""
        visible = list(visible)
        for child in cursor.get_children():
            visible = self.statement(child, visible)
        return visible

    def body(self, cursor, visible, else_of=False):
        """A then, else or loop body: braced so that a step can go first."""
        if cursor.kind == Kind.COMPOUND_STMT:
            self.block(cursor, visible)
            return
        self.insert(cursor.extent.start.offset, "{ ")
        self.statement(cursor, visible, else_of)
        self.insert(self.end_of(cursor), " }", closing=True)

    def loop(self, cursor, kind, line, condition, wrap_at, visible, blank_at=None):
        """A loop's test at its line: a step, then the test counted as this
        loop's.  `wrap_at`: the offsets just inside the test's parentheses;
        `blank_at`: where a blank test (for (;;)) stands."""
        index = self.loops
        self.loops += 1
        self.insert(cursor.extent.start.offset, f"{TRACE}enter<{index}>(); ")
        described = {"text": "", "pieces": [""], "parts": []}
        if condition is None:
            site = self.site(line, kind, loop=index, condition=described)
            self.insert(blank_at, f"({self.step(site, visible, 'test_step')}, {TRACE}loop_test<{index}>(true))")
            return
        site = self.site(line, kind, loop=index, condition=described)
        self.insert(wrap_at[0], f"({self.step(site, visible, 'test_step')}, {TRACE}loop_test<{index}>(")
        described.update(self.condition(condition))
        self.insert(wrap_at[1], "))", closing=True)

    def statement(self, cursor, visible, else_of=False):
        """Instruments a statement where a statement may be added before it;
        returns the locals in sight after it."""
        kind = cursor.kind
        line = cursor.extent.start.line
        children = list(cursor.get_children())
        if kind == Kind.COMPOUND_STMT:
            self.block(cursor, visible)
        elif kind in (Kind.CASE_STMT, Kind.DEFAULT_STMT):
            # The label stays first so that the jump to it meets its step.
            if not self.switches:
                raise Failure(f"{line}: a label outside a switch")
            tokens = self.tokens(cursor)
            colon = next(i for i, t in enumerate(tokens) if t.spelling == ":")
            label = " ".join(t.spelling for t in tokens[:colon])
            site = self.site(line, "case" if kind == Kind.CASE_STMT else "default",
                             label=label, switch=self.switches[-1])
            self.insert(children[-1].extent.start.offset, self.step(site, visible, "label") + "; ")
            return self.statement(children[-1], visible)
        elif kind == Kind.NULL_STMT:
            pass
        elif kind == Kind.FOR_STMT:
            tokens = self.header(cursor)
            depth = 0
            semicolons = []
            for token in tokens:
                depth += {"(": 1, ")": -1}.get(token.spelling, 0)
                if depth == 1 and token.spelling == ";":
                    semicolons.append(token)
            if len(semicolons) != 2:
                raise Failure(f"{line}: unexpected for header")
            first_end = semicolons[0].extent.end.offset
            second_start = semicolons[1].extent.start.offset
            inner = list(visible)
            first = children[0] if children else None
            if first is not None and first.kind == Kind.DECL_STMT and first.extent.end.offset <= first_end:
                inner += [d for d in first.get_children() if d.kind == Kind.VAR_DECL]
            condition = next((c for c in children[:-1] if c.extent.start.offset >= first_end
                              and c.extent.end.offset <= second_start), None)
            self.loop(cursor, "for", line, condition, (first_end, second_start), inner, blank_at=first_end)
            self.breakable.append("loop")
            self.body(children[-1], inner)
            self.breakable.pop()
        elif kind == Kind.WHILE_STMT:
            tokens = self.header(cursor)
            if any(c.kind in (Kind.DECL_STMT, Kind.VAR_DECL) for c in children[:-1]):
                raise Failure(f"{line}: a while condition that declares is not traced")
            self.loop(cursor, "while", line, children[0],
                      (tokens[0].extent.end.offset, tokens[-1].extent.start.offset), visible)
            self.breakable.append("loop")
            self.body(children[-1], visible)
            self.breakable.pop()
        elif kind == Kind.DO_STMT:
            loop_body = children[0]
            tokens = self.tokens(cursor)
            at = next(i for i, t in enumerate(tokens)
                      if t.extent.start.offset >= self.end_of(loop_body) and t.spelling == "while")
            header = self.header(cursor, at)
            self.breakable.append("loop")
            self.body(loop_body, visible)
            self.breakable.pop()
            self.loop(cursor, "do while", tokens[at].extent.start.line, children[1],
                      (header[0].extent.end.offset, header[-1].extent.start.offset), visible)
        elif kind == Kind.IF_STMT:
            if any(c.kind in (Kind.DECL_STMT, Kind.VAR_DECL) for c in children[:-2]):
                raise Failure(f"{line}: an if with a declaration is not traced")
            header = self.header(cursor)
            # children: the test, then, else (if any)
            branches = [c for c in children if c.extent.start.offset >= header[-1].extent.end.offset]
            otherwise = None
            if len(branches) == 2:
                otherwise = "else if" if branches[1].kind == Kind.IF_STMT else "else"
            site = self.site(line, "else if" if else_of else "if", condition=None, otherwise=otherwise)
            self.insert(cursor.extent.start.offset, self.step(site, visible, "test_step") + "; ")
            self.wrap(children[0], f"{TRACE}test(")
            self.sites[site]["condition"] = self.condition(children[0])
            for i, branch in enumerate(branches):
                self.body(branch, visible, else_of=i == 1 and branch.kind == Kind.IF_STMT)
        elif kind == Kind.SWITCH_STMT:
            if len(children) != 2:
                raise Failure(f"{line}: a switch with a declaration is not traced")
            tested = without_conversions(children[0])
            site = self.site(line, "switch", condition={
                "text": self.shown(children[0]), "kind": value_kind(tested.type)})
            self.insert(cursor.extent.start.offset, self.step(site, visible, "test_step") + "; ")
            self.wrap(children[0], f"{TRACE}jump(")
            self.breakable.append("switch")
            self.switches.append(site)
            self.body(children[-1], visible)
            self.switches.pop()
            self.breakable.pop()
        elif kind in (Kind.CXX_FOR_RANGE_STMT, Kind.GOTO_STMT, Kind.LABEL_STMT, Kind.CXX_TRY_STMT):
            raise Failure(f"{line}: {kind.name} is not traced")
        else:
            fields = {"text": self.shown(cursor)}
            declared = []
            if kind == Kind.DECL_STMT:
                site_kind = "declaration"
                declared = [d for d in children if d.kind == Kind.VAR_DECL]
                fields["declares"] = [self.local_index[d.hash] for d in declared if d.hash in self.local_index]
            elif kind == Kind.RETURN_STMT:
                site_kind = "return"
            elif kind == Kind.BREAK_STMT:
                site_kind = "break"
                fields["leaves"] = self.breakable[-1] if self.breakable else None
            elif kind == Kind.CONTINUE_STMT:
                site_kind = "continue"
            else:
                site_kind = "statement"
                call = without_conversions(cursor)
                if call.kind == Kind.CALL_EXPR:
                    fields["call"] = call.spelling
                    arguments = list(call.get_arguments())
                    if call.spelling in READS and len(arguments) == 1:
                        fields["target"] = self.local_of(arguments[0])
            site = self.site(line, site_kind, **fields)
            self.insert(cursor.extent.start.offset, self.step(site, visible) + "; ")
            return visible + declared
        return visible

    def run(self):
        body = next(c for c in self.main.get_children() if c.kind == Kind.COMPOUND_STMT)
        visible = self.block(body, [])
        # Main's end, where a run that returns no status of its own ends.
        closing = body.extent.end.offset - 1
        site = self.site(body.extent.end.line, "end")
        self.insert(closing, self.step(site, visible) + "; ")
        out = []
        at = 0
        for offset, _, _, text in sorted(self.edits):
            out.append(self.text[at:offset])
            out.append(text)
            at = offset
        out.append(self.text[at:])
        return "".join(out)


def find_main(unit, path):
    for cursor in unit.cursor.get_children():
        if cursor.kind == Kind.FUNCTION_DECL and cursor.spelling == "main" and cursor.is_definition() \
                and cursor.location.file and cursor.location.file.name == path:
            return cursor
    raise Failure("no main")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True, help="main.cpp")
    parser.add_argument("--shown-path", required=True, help="the path shown in the metadata")
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--cpp", required=True, help="the traced copy to write")
    parser.add_argument("--json", required=True, help="the metadata to write")
    args = parser.parse_args()

    with open(args.source, "rb") as f:
        raw = f.read()
    # Offsets from libclang are byte offsets; Latin-1 maps bytes 1:1.
    text = raw.decode("latin-1")
    options = ["-xc++", "-std=c++20"] + [f"-I{d}" for d in args.include]
    unit = cindex.Index.create().parse(args.source, args=options)
    errors = [d for d in unit.diagnostics if d.severity >= cindex.Diagnostic.Error]
    try:
        if errors:
            raise Failure("; ".join(str(d) for d in errors))
        tracer = Tracer(args.source, text, find_main(unit, args.source))
        traced = tracer.run()
    except Failure as e:
        sys.exit(f"{args.source}:{e}")

    with open(args.cpp, "w", encoding="latin-1", newline="") as f:
        f.write('#include "trace.h"\n')
        f.write(f'extern "C" unsigned engine_trace_locals() {{ return {len(tracer.locals)}; }}\n')
        quoted = args.source.replace("\\", "\\\\").replace('"', '\\"')
        f.write(f'#line 1 "{quoted}"\n')
        f.write(traced)
        # The trace holds this many sites and loops (trace.h).
        f.write(f"\nstatic_assert({len(tracer.sites)} <= ::engine_trace::max_sites && "
                f"{tracer.loops} <= ::engine_trace::max_loops, \"main is too long to trace\");\n")
    meta = {
        "program": args.program,
        "path": args.shown_path,
        "source": raw.decode("utf-8"),
        "locals": [{"name": c.spelling, "type": c.type.spelling, "kind": value_kind(c.type)}
                   for c in tracer.locals],
        "sites": tracer.sites,
        "statements": sorted({site["line"] for site in tracer.sites}),
        "reads": sorted(tracer.reads),
    }
    with open(args.json, "w", encoding="utf-8") as f:
        json.dump(meta, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
