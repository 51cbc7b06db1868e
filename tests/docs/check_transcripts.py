#!/usr/bin/env python3
"""Runs the transcripts of a document and compares what their commands write
with the document, byte for byte:

    check_transcripts.py document.md build-dir

A transcript is a fenced block with no language whose first line is a
command on the build, `$ build/...`.  Each line that begins with `$ ` is a
command (a line ending in a backslash goes on to the next); the commands of
one block run in turn in one sh, in a folder where build/ is build-dir, and
every other line of the block is what they write to standard output and
standard error together, each line ending in a newline.
"""
import difflib
import os
import subprocess
import sys
import tempfile


def transcripts(text):
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i] == "```" and i + 1 < len(lines) and lines[i + 1].startswith("$ build/"):
            start = i + 1
            end = lines.index("```", start)
            yield start + 1, lines[start:end]
            i = end
        i += 1


def split(block):
    script, expected, continued = [], [], False
    for line in block:
        if continued or line.startswith("$ "):
            script.append(line if continued else line[2:])
            continued = line.endswith("\\")
        else:
            expected.append(line + "\n")
    return "\n".join(script) + "\n", "".join(expected)


def main():
    document, build = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(document, encoding="utf-8") as file:
        text = file.read()
    failed = found = 0
    with tempfile.TemporaryDirectory() as work:
        os.symlink(build, os.path.join(work, "build"))
        for line, block in transcripts(text):
            found += 1
            script, expected = split(block)
            actual = subprocess.run(["sh", "-c", script], cwd=work, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
            if actual.decode("utf-8", "backslashreplace") != expected:
                failed += 1
                print(f"{document}:{line}: the transcript differs (- document, + commands):")
                sys.stdout.writelines(difflib.unified_diff(
                    [l + "|\n" for l in expected.split("\n")],
                    [l + "|\n" for l in actual.decode("utf-8", "backslashreplace").split("\n")],
                    n=2))
    if not found:
        print(f"{document}: no transcript")
        return 1
    print(f"{found - failed} of {found} transcripts as the document says")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
