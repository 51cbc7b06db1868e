#!/usr/bin/python3
"""Writes a traced copy of a program's main.cpp and its metadata.

The copy calls ::engine_trace::step(line, mask, locals...) before each
statement of main, with the values of main's locals (mask: which of them are
in scope there).  Nothing inserted holds a newline, so after the one #line at
the top every line keeps its number in the real main.cpp.

How lines count:
- a statement counts once each time it starts;
- a for or while line counts each test of its condition (the last, failing
  test included), and a do's while line likewise; the loop statement itself
  adds no step, so `for (i = 0; i < n; ...)` counts n + 1;
- an if line counts once each time its condition is tested, and each else-if
  on its own line as it is reached;
- case and default labels add no step: the statements under them light.

Needs Debian's python3-clang-14 (run with /usr/bin/python3).
"""

import argparse
import json
import sys

import clang.cindex as ci

K = ci.CursorKind
READS = {"read_integer", "read_character", "read_raw_character"}
TYPES = {
    ci.TypeKind.CHAR_S: "char",
    ci.TypeKind.CHAR_U: "char",
    ci.TypeKind.SCHAR: "char",
    ci.TypeKind.UCHAR: "char",
    ci.TypeKind.INT: "int32",
    ci.TypeKind.BOOL: "bool",
}
# Must match trace.h.
MAX_LOCALS = 14
MAX_LINES = 4096


class Failure(Exception):
    pass


class Instrumenter:
    def __init__(self, path, text, main):
        self.path = path
        self.text = text
        self.main = main
        self.edits = []  # (offset, rank, order, text); closings rank first
        self.lines = set()
        self.reads = set()
        self.locals = []
        for c in self.own(main):
            if c.kind == K.VAR_DECL:
                # The page shows characters, integers and flags; a local of
                # any other type is left out of the trace.
                if c.type.get_canonical().kind not in TYPES:
                    print(f"{path}:{c.location.line}: note: local '{c.spelling}' "
                          f"of type {c.type.spelling} is not traced", file=sys.stderr)
                    continue
                self.locals.append(c)
            elif c.kind == K.CALL_EXPR and c.spelling in READS:
                self.reads.add(c.extent.start.line)
        if len(self.locals) > MAX_LOCALS:
            raise Failure(f"more than {MAX_LOCALS} locals in main")

    def own(self, c):
        """c and what is under it, but not the insides of a lambda, whose
        locals and statements are not main's."""
        yield c
        for child in c.get_children():
            if child.kind != K.LAMBDA_EXPR:
                yield from self.own(child)

    def edit(self, offset, text, closing=False):
        self.edits.append((offset, 0 if closing else 1, len(self.edits), text))

    def step(self, line, visible):
        if line >= MAX_LINES:
            raise Failure(f"{line}: main.cpp is too long to trace")
        self.lines.add(line)
        # An outer local hidden by an inner one of the same name is out of
        # sight; only the innermost is passed.
        named = {}
        for c in visible:
            named[c.spelling] = c
        traced = {c.hash for c in self.locals}
        shown = {c.hash for c in named.values() if c.hash in traced}
        mask = 0
        values = []
        for i, c in enumerate(self.locals):
            if c.hash in shown:
                mask |= 1 << i
                values.append(c.spelling)
            else:
                values.append("0")
        args = ", ".join([str(line), f"{mask}u"] + values)
        return f"::engine_trace::step({args})"

    def end_of(self, c):
        """Offset just after the statement c, its semicolon included."""
        end = c.extent.end.offset
        if self.text[end - 1] in "};":
            return end
        for t in c.translation_unit.get_tokens(
                extent=ci.SourceRange.from_locations(
                    c.extent.end, self.main.extent.end)):
            if t.kind == ci.TokenKind.COMMENT:
                continue
            if t.spelling == ";":
                return t.extent.end.offset
            break
        raise Failure(f"{c.extent.end.line}: no ';' after the statement")

    def tokens(self, c):
        return [t for t in c.get_tokens() if t.kind != ci.TokenKind.COMMENT]

    def header(self, c, keyword_index=0):
        """The tokens of c's parenthesised header, from its '(' to its ')'."""
        toks = self.tokens(c)[keyword_index:]
        if len(toks) < 2 or toks[1].spelling != "(":
            raise Failure(f"{c.extent.start.line}: unexpected loop header")
        depth = 0
        for i, t in enumerate(toks[1:], 1):
            depth += {"(": 1, ")": -1}.get(t.spelling, 0)
            if depth == 0:
                return toks[1:i + 1]
        raise Failure(f"{c.extent.start.line}: unbalanced loop header")

    def wrap_condition(self, open_end, close_start, line, visible):
        if not self.text[open_end:close_start].strip():
            self.edit(open_end, "(" + self.step(line, visible) + ", true)")
            return
        self.edit(open_end, "(" + self.step(line, visible) + ", ")
        self.edit(close_start, ")", closing=True)

    def block(self, c, visible):
        visible = list(visible)
        for child in c.get_children():
            visible = self.statement(child, visible)

    def body(self, c, visible):
        """A then, else or loop body: braced so that a step can go first."""
        if c.kind == K.COMPOUND_STMT:
            self.block(c, visible)
            return
        self.edit(c.extent.start.offset, "{ ")
        self.statement(c, visible)
        self.edit(self.end_of(c), " }", closing=True)

    def statement(self, c, visible):
        """Instruments c where a statement may be added before it; returns
        the locals in scope after it."""
        kind = c.kind
        line = c.extent.start.line
        children = list(c.get_children())
        if kind == K.COMPOUND_STMT:
            self.block(c, visible)
        elif kind in (K.CASE_STMT, K.DEFAULT_STMT):
            # The label stays first so that the jump to it meets the step.
            return self.statement(children[-1], visible)
        elif kind == K.NULL_STMT:
            pass
        elif kind == K.FOR_STMT:
            toks = self.header(c)
            depth = 0
            semis = []
            for t in toks:
                depth += {"(": 1, ")": -1}.get(t.spelling, 0)
                if depth == 1 and t.spelling == ";":
                    semis.append(t)
            if len(semis) != 2:
                raise Failure(f"{line}: unexpected for header")
            inner = list(visible)
            first = children[0] if children else None
            if first is not None and first.kind == K.DECL_STMT and \
                    first.extent.end.offset <= semis[0].extent.end.offset:
                inner += [d for d in first.get_children() if d.kind == K.VAR_DECL]
            self.wrap_condition(semis[0].extent.end.offset,
                                semis[1].extent.start.offset, line, inner)
            self.body(children[-1], inner)
        elif kind == K.WHILE_STMT:
            toks = self.header(c)
            if any(ch.kind == K.DECL_STMT or ch.kind == K.VAR_DECL for ch in children[:-1]):
                raise Failure(f"{line}: a while condition that declares is not traced")
            self.wrap_condition(toks[0].extent.end.offset,
                                toks[-1].extent.start.offset, line, visible)
            self.body(children[-1], visible)
        elif kind == K.DO_STMT:
            loop_body = children[0]
            toks = self.tokens(c)
            at = next(i for i, t in enumerate(toks)
                      if t.extent.start.offset >= self.end_of(loop_body)
                      and t.spelling == "while")
            cond = self.header(c, at)
            self.body(loop_body, visible)
            self.wrap_condition(cond[0].extent.end.offset,
                                cond[-1].extent.start.offset,
                                toks[at].extent.start.line, visible)
        elif kind == K.IF_STMT:
            if any(ch.kind in (K.DECL_STMT, K.VAR_DECL) for ch in children[:-2]):
                raise Failure(f"{line}: an if with a declaration is not traced")
            self.edit(c.extent.start.offset, self.step(line, visible) + "; ")
            # children: the condition, then, else (if any)
            toks = self.header(c)
            branches = [ch for ch in children
                        if ch.extent.start.offset >= toks[-1].extent.end.offset]
            for branch in branches:
                self.body(branch, visible)
        elif kind == K.SWITCH_STMT:
            self.edit(c.extent.start.offset, self.step(line, visible) + "; ")
            self.body(children[-1], visible)
        elif kind in (K.CXX_FOR_RANGE_STMT, K.GOTO_STMT, K.LABEL_STMT, K.CXX_TRY_STMT):
            raise Failure(f"{line}: {kind.name} is not traced")
        else:
            self.edit(c.extent.start.offset, self.step(line, visible) + "; ")
            if kind == K.DECL_STMT:
                return visible + [d for d in children if d.kind == K.VAR_DECL]
        return visible

    def run(self):
        body = [c for c in self.main.get_children() if c.kind == K.COMPOUND_STMT]
        self.block(body[0], [])
        out = []
        at = 0
        for offset, _, _, text in sorted(self.edits):
            out.append(self.text[at:offset])
            out.append(text)
            at = offset
        out.append(self.text[at:])
        return "".join(out)


def find_main(tu, path):
    for c in tu.cursor.get_children():
        if c.kind == K.FUNCTION_DECL and c.spelling == "main" and c.is_definition() \
                and c.location.file and c.location.file.name == path:
            return c
    raise Failure("no main")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--program", required=True)
    p.add_argument("--source", required=True, help="main.cpp")
    p.add_argument("--shown-path", required=True, help="the path shown in the metadata")
    p.add_argument("--include", action="append", default=[])
    p.add_argument("--cpp", required=True, help="the traced copy to write")
    p.add_argument("--json", required=True, help="the metadata to write")
    a = p.parse_args()

    with open(a.source, "rb") as f:
        raw = f.read()
    # Offsets from libclang are byte offsets; Latin-1 maps bytes 1:1.
    text = raw.decode("latin-1")
    args = ["-xc++", "-std=c++20"] + [f"-I{d}" for d in a.include]
    tu = ci.Index.create().parse(a.source, args=args)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    try:
        if errors:
            raise Failure("; ".join(str(d) for d in errors))
        inst = Instrumenter(a.source, text, find_main(tu, a.source))
        traced = inst.run()
    except Failure as e:
        sys.exit(f"{a.source}:{e}")

    with open(a.cpp, "w", encoding="latin-1", newline="") as f:
        f.write('#include "trace.h"\n')
        f.write(f'extern "C" unsigned engine_trace_locals() {{ return {len(inst.locals)}; }}\n')
        quoted = a.source.replace("\\", "\\\\").replace('"', '\\"')
        f.write(f'#line 1 "{quoted}"\n')
        f.write(traced)
    meta = {
        "program": a.program,
        "path": a.shown_path,
        "source": raw.decode("utf-8"),
        "locals": [{"name": c.spelling, "type": TYPES[c.type.get_canonical().kind]}
                   for c in inst.locals],
        "statements": sorted(inst.lines),
        "reads": sorted(inst.reads),
    }
    with open(a.json, "w", encoding="utf-8") as f:
        json.dump(meta, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
