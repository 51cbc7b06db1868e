#!/usr/bin/python3
"""Runs the steps of the classroom workflow as GitHub Actions would, on a
copy of a submission: each `run:` block with bash -e in the repository's
folder, RUNNER_TEMP, GITHUB_ENV and GITHUB_STEP_SUMMARY set, what a step
adds to GITHUB_ENV seen by the steps after it.  Steps that `uses:` an
action are GitHub's own (checkout, upload) and are left out.  Prints each
step's name and exit status, and exits with the status of the first step
that failed.

    workflow.py workflow.yml repository-folder
"""
import os
import subprocess
import sys


def steps_of(path):
    """The workflow's top-level env and its steps, as (name, env, script)."""
    lines = open(path, encoding="utf-8").read().splitlines()
    env, steps, step = {}, [], None
    section, block, block_indent = None, None, 0
    for line in lines:
        stripped = line.strip()
        indent = len(line) - len(line.lstrip())
        if block is not None:
            if stripped and indent <= block_indent:
                block = None
            else:
                step["run"].append(line[block_indent + 2:] if stripped else "")
                continue
        if not stripped or stripped.startswith("#"):
            continue
        if indent == 0:
            section = stripped.rstrip(":")
            continue
        if section == "env" and indent == 2:
            key, value = stripped.split(":", 1)
            env[key] = value.strip()
        if stripped.startswith("- "):
            step = {"name": "", "run": [], "env": {}, "uses": False}
            steps.append(step)
            stripped = stripped[2:]
            indent += 2
        if step is None:
            continue
        if stripped.startswith("uses:"):
            step["uses"] = True
        elif stripped.startswith("name:"):
            step["name"] = stripped[5:].strip()
        elif stripped == "run: |":
            block, block_indent = step["run"], indent
        elif stripped.startswith("run:"):
            step["run"].append(stripped[4:].strip())
        elif ":" in stripped and indent >= 10:
            key, value = stripped.split(":", 1)
            # Values from GitHub's own contexts are not there outside it.
            value = value.strip()
            step["env"][key] = "" if value.startswith("${{") else value
    return env, [s for s in steps if not s["uses"]]


def main():
    workflow, repository = sys.argv[1:3]
    env, steps = steps_of(workflow)
    temp = os.path.join(repository, "..", "runner-temp")
    os.makedirs(temp, exist_ok=True)
    github_env = os.path.join(temp, "github-env")
    open(github_env, "w").close()
    environment = dict(os.environ, **env, RUNNER_TEMP=os.path.abspath(temp),
                       GITHUB_ENV=os.path.abspath(github_env),
                       GITHUB_STEP_SUMMARY=os.path.abspath(os.path.join(temp, "summary.md")))
    for step in steps:
        script = "\n".join(step["run"]) + "\n"
        status = subprocess.run(["bash", "-e", "-c", script], cwd=repository,
                                env=dict(environment, **step["env"])).returncode
        print(f"step {step['name']!r}: exit {status}", flush=True)
        with open(github_env, encoding="utf-8") as added:
            for line in added:
                key, _, value = line.rstrip("\n").partition("=")
                environment[key] = value
        if status != 0:
            sys.exit(status)


main()
