#!/usr/bin/python3
"""Follows a document as a person would, in an empty folder: each file it
shows is written out (a block after a paragraph that ends in "`NAME`:"),
and each command of its ```console blocks is run by bash, in
turn, with its output (standard output and standard error) compared with
the lines that follow it up to the next command.  A command starts with
"$ ", and goes on in lines that start with "> ".  Prints each difference
and exits with 1 if there is one.

    doc_commands.py DOCUMENT BIN_DIR
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile


def steps_of(path):
    """The document's files and commands, in order: ("file", name, text)
    and ("run", command, expected output)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    steps, i, before = [], 0, ""
    while i < len(lines):
        fence = re.match(r"^```(\w*)$", lines[i])
        if not fence:
            if lines[i].strip():
                before = lines[i]
            i += 1
            continue
        end = lines.index("```", i + 1)
        block = lines[i + 1:end]
        named = re.search(r"`([^`]+)`:$", before)
        if fence.group(1) == "console":
            for command, output in commands_of(block):
                steps.append(("run", command, output))
        elif named:
            steps.append(("file", named.group(1), "\n".join(block) + "\n"))
        before, i = "", end + 1
    return steps


def commands_of(block):
    commands = []
    for line in block:
        if line.startswith("$ "):
            commands.append([line[2:], []])
        elif line.startswith("> ") and commands and not commands[-1][1]:
            commands[-1][0] += "\n" + line[2:]
        elif commands:
            commands[-1][1].append(line)
    return [(command, "".join(out + "\n" for out in output)) for command, output in commands]


def main():
    document, bin_dir = sys.argv[1:3]
    env = dict(os.environ, PATH=os.path.abspath(bin_dir) + os.pathsep + os.environ["PATH"],
               LC_ALL="C.UTF-8")
    status = 0
    with tempfile.TemporaryDirectory() as folder:
        # As a teacher's folder is: run as root, the checker runs each case
        # as nobody, who must be able to read the submission.
        os.chmod(folder, 0o755)
        for kind, name, text in steps_of(document):
            if kind == "file":
                path = os.path.join(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as file:
                    file.write(text)
                continue
            got = subprocess.run(["bash", "-c", name], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
            if got != text:
                status = 1
                print(f"$ {name}")
                sys.stdout.writelines(difflib.unified_diff(
                    text.splitlines(True), got.splitlines(True), "document", "run"))
    sys.exit(status)


main()
