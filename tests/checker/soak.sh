#!/usr/bin/env bash
# Runs every table against our own programs, plain and at a terminal, over
# and over from many checkers at once, and counts the runs that fail: a
# check that passes once may still fail one time in thousands on a loaded
# machine, which only a long run shows.
#   tests/checker/soak.sh [bin-dir] [seconds] [checkers]
# Defaults: build/bin, 120 seconds, twice the number of cores.  Each failing
# report is kept in a directory it names.
set -euo pipefail

bin=${1:-build/bin}
seconds=${2:-120}
checkers=${3:-$(($(nproc) * 2))}
kept=$(mktemp -d)
programs=(quadcalc shapecalc factable gradecheck arithcalc passmark countup)

soak() {
	local id=$1 runs=0 failed=0 end=$((SECONDS + seconds)) mode p
	while ((SECONDS < end)); do
		for p in "${programs[@]}"; do
			for mode in --pty ""; do
				if ! "$bin/exercise-check" "$p" $mode --timeout 5 -j 4 >"$kept/$id.out" 2>&1; then
					failed=$((failed + 1))
					mv "$kept/$id.out" "$kept/$id-$failed-$p${mode:+-pty}"
				fi
				runs=$((runs + 1))
			done
		done
	done
	rm -f "$kept/$id.out"
	echo "$runs $failed"
}

status=0
for ((i = 0; i < checkers; ++i)); do
	soak "$i" &
done | awk -v kept="$kept" '{ runs += $1; failed += $2 }
	END { printf "%d table runs, %d failed", runs, failed
	      if (failed) printf "; reports in %s", kept
	      printf "\n"; exit failed > 0 }' || status=$?
[ "$status" -ne 0 ] || rmdir "$kept"
exit "$status"
