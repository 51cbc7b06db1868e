#!/usr/bin/env bash
# Prints every cost figure of the programs beside its reference and target:
#   bench/measure.sh [build-dir] [paired-runs]
# Builds a static release with the benchmarks into build-dir (default
# build-bench/) first.  Needs valgrind, GNU time (/usr/bin/time), seq and
# Google Benchmark (Debian: valgrind time libbenchmark-dev).
#
# Instruction counts are user-space instructions from process start to exit
# (callgrind, loader included); they are the same from run to run, but the C
# library's start-up reads each environment variable, so they grow with the
# environment (its size is printed).  Memory is peak resident set size, the
# median of five runs.  Wall times come in pairs, the floor and countup in
# turn, and the pair with the median ratio is shown.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
pairs=${2:-5}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEXERCISES_STATIC=ON \
    -DEXERCISES_BENCHMARKS=ON -DEXERCISES_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions INPUT COMMAND...: user-space instructions of one run.
instructions() {
	local input=$1
	shift
	printf '%s' "$input" |
	    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
	    sed -n 's/.*Collected : //p'
}

# resident INPUT COMMAND...: median peak resident set size in KiB.
resident() {
	local input=$1
	shift
	for _ in 1 2 3 4 5; do
		printf '%s' "$input" | /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null
		cat "$work/rss"
	done | sort -n | sed -n 3p
}

row() {
	printf '%-34s %12s %18s %24s\n' "$@"
}

# calc EXPRESSION [FORMAT]: awk arithmetic, printed with one decimal unless
# FORMAT says otherwise.
calc() {
	awk "BEGIN { printf \"${2:-%.1f}\", $1 }"
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), kernel $(uname -r)"
echo "environment: $(env | wc -l) variables"
echo

true_instructions=$(instructions '' /bin/true)
true_resident=$(resident '' /bin/true)

row "figure" "measured" "target" "reference"
# One row a dialogue, measured by the function named by $1.
dialogue_rows() {
	for dialogue in "shapecalc|c 5" "quadcalc|s 5" "arithcalc|* 6 7"; do
		program=${dialogue%%|*}
		input=${dialogue#*|}
		row "   $program \"$input\"" "$("$1" "$input" "$bin/$program")" "" ""
	done
}
row "1. dialogue, instructions" "" "<= 60000" "/bin/true $true_instructions"
dialogue_rows instructions
row "1. dialogue, peak memory (KiB)" "" "<= /bin/true" "/bin/true $true_resident"
dialogue_rows resident

largest=$(printf '2147483647\n%.0s' 1 2 3 4 5 6 7 8 9 10)
row "2. factable 10 x 2147483647" "$(instructions "$largest" "$bin/factable")" "<= 60000" ""
row "   peak memory (KiB)" "$(resident "$largest" "$bin/factable")" "<= $true_resident" ""

# A line's cost: the difference between 100000 lines and none, per line.
lines=100000
countup_none=$(instructions 0 "$bin/countup")
countup_many=$(instructions "$lines" "$bin/countup")
seq_none=$(instructions '' seq 0)
seq_many=$(instructions '' seq "$lines")
row "3. countup, instructions a line" "$(calc "($countup_many - $countup_none) / $lines")" "<= 80" \
    "GNU seq $(calc "($seq_many - $seq_none) / $lines")"

# Paired runs, the floor and then countup each time; the pair with the
# median ratio is shown.
limit=100000000
echo "$limit" >"$work/limit"
bytes=$("$bin/countup" <"$work/limit" | wc -c)
seconds() {
	local start=$EPOCHREALTIME
	"$@" >/dev/null
	calc "$EPOCHREALTIME - $start" %.3f
}
for _ in $(seq "$pairs"); do
	floor=$(seconds "$build/bench/write_blocks" "$bytes")
	ours=$(seconds "$bin/countup" <"$work/limit")
	echo "$floor $ours $(calc "$ours / $floor" %.3f)"
done | sort -k3 -n >"$work/pairs"
read -r floor ours ratio <<<"$(sed -n "$(((pairs + 1) / 2))p" "$work/pairs")"
row "4. countup $limit (s)" "$ours" "<= $(calc "1.25 * $floor" %.3f)" "512-byte writes $floor"
row "   ratio, median of $pairs pairs" "$ratio" "<= 1.25" "$bytes bytes"

# The console primitives, write floating value beside std::to_chars; the
# median of five repetitions.
"$build/bench/console_bench" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null >"$work/bench.csv"
nanoseconds() {
	awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.1f", $4 }' "$work/bench.csv"
}
for shape in Perimeter Area; do
	ours=$(nanoseconds "BM_WriteFloating_$shape")
	reference=$(nanoseconds "BM_ToChars_$shape")
	row "5. write floating, $shape (ns)" "$ours" "<= $(calc "2 * $reference")" "to_chars $reference"
done
row "5. write integer, width 10 (ns)" "$(nanoseconds BM_WriteIntegerWidth10)" "" ""
row "5. read integer (ns)" "$(nanoseconds BM_ReadInteger)" "" ""
