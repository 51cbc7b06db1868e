#!/usr/bin/env bash
# What the cases' sandbox costs: a whole table of our own compiled program at
# the default number of jobs, and one case alone, each sandboxed and with
# --no-sandbox in turn, the median of each side by side.
#   bench/sandbox.sh [build-dir] [runs] [program]
# Defaults: build, 21 runs of each, quadcalc (the table with the most
# cases).  For the figures in the checker's README, on two cores:
#   taskset -c 0,1 bench/sandbox.sh
# A sandbox is made for each job, once, and kept for the cases the job runs
# one after another; one case alone shows what making one costs.
set -euo pipefail

build=${1:-build}
runs=${2:-21}
program=${3:-quadcalc}
checker=$build/bin/exercise-check
cases=$("$checker" "$program" --list | wc -l)
first=$("$checker" "$program" --list | head -n 1)
jobs=$(nproc)

# Milliseconds, to a tenth, that one check takes; it must pass.
elapsed() {
	local start end
	start=$(date +%s%N)
	"$checker" "$@" >/dev/null
	end=$(date +%s%N)
	echo "$(((end - start) / 100000))"
}
median() {
	sort -n | awk '{ all[NR] = $1 } END { v = all[int((NR + 1) / 2)]; printf "%d.%d", v / 10, v % 10 }'
}

declare -A took
for ((i = 0; i < runs; ++i)); do
	took[table]+="$(elapsed "$program") "
	took[table_plain]+="$(elapsed "$program" --no-sandbox) "
	took[one]+="$(elapsed "$program" --case "$first") "
	took[one_plain]+="$(elapsed "$program" --no-sandbox --case "$first") "
done
for key in "${!took[@]}"; do
	took[$key]=$(tr ' ' '\n' <<<"${took[$key]}" | sed '/^$/d' | median)
done

echo "exercise-check $program, $runs runs each, $jobs processors, medians:"
printf '%-34s %12s %14s %7s\n' "" sandboxed --no-sandbox ratio
row() {
	printf '%-34s %9s ms %11s ms %6.2fx\n' "$1" "$2" "$3" "$(awk "BEGIN { print $2 / $3 }")"
}
row "whole table ($cases cases, -j $jobs)" "${took[table]}" "${took[table_plain]}"
row "one case" "${took[one]}" "${took[one_plain]}"
awk "BEGIN { printf \"making a sandbox: %.1f ms (one case alone); the whole table: %.2f ms more a case\n\", \
	${took[one]} - ${took[one_plain]}, (${took[table]} - ${took[table_plain]}) / $cases }"
ratio=$(awk "BEGIN { print ${took[table]} / ${took[table_plain]} }")
if awk "BEGIN { exit !($ratio <= 1.5) }"; then
	echo "the whole table sandboxed: within 1.5x of --no-sandbox"
else
	echo "the whole table sandboxed: over 1.5x of --no-sandbox"
	exit 1
fi
