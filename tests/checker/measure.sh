#!/bin/sh
# Measures what the checker keeps bounded whatever a program writes: its
# peak memory and the size of its reports in every format, on every case of
# quadcalc's table against programs that flood standard output or standard
# error, plain and at a terminal, as many cases at once as `jobs`.
#   tests/checker/measure.sh [build-dir] [jobs]
# Defaults: build, 16.  Needs python3 for the peak memory.
set -eu
build=${1:-build}
jobs=${2:-16}
checker=$build/bin/exercise-check
fixtures=$build/tests/checker/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-26s %12s %10s %10s %10s %10s\n' check "peak memory" text TAP JUnit JSON
for fixture in endless_output stderr_flood karl; do
	command=$fixtures/$fixture
	if [ "$fixture" = karl ]; then
		# A retry loop that never clears the input, in C as a student has it.
		cc -O2 -w -o "$work/karl" "$(dirname "$0")/class/karl/passmark.c"
		command=$work/karl
	fi
	program=quadcalc
	[ "$fixture" = karl ] && program=passmark
	for mode in "" --pty; do
		peak=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \
			"$checker" "$program" $mode -j "$jobs" --junit "$work/r.xml" --json "$work/r.json" \
			-- "$command")
		"$checker" "$program" $mode -j "$jobs" -- "$command" >"$work/r.txt" 2>&1 || true
		"$checker" "$program" $mode -j "$jobs" --tap -- "$command" >"$work/r.tap" 2>&1 || true
		printf '%-26s %9s KiB %10s %10s %10s %10s\n' "$fixture${mode:+ $mode}" "$peak" \
			"$(wc -c <"$work/r.txt")" "$(wc -c <"$work/r.tap")" "$(wc -c <"$work/r.xml")" \
			"$(wc -c <"$work/r.json")"
	done
done
