#!/usr/bin/env bash
# Runs the checker over and over on every fixture, plain and at a terminal,
# and on every table against our own programs, many checkers at once, and
# counts the runs whose report differs from the first run's: a verdict must
# depend on what the program does alone, never on timing or load, and a
# check that passes once may still fail one time in thousands on a loaded
# machine, which only a long run shows.
#   tests/checker/soak.sh [build-dir] [runs] [checkers] [load] [only]
# Defaults: build, 200 runs of each, twice the number of cores at once, no
# load; `load` busy loops run beside the checkers, on the same cores; `only`,
# an extended regular expression, picks the checks by name.  Run it under
# taskset -c 0,1 for two cores.  Each differing report is kept in a
# directory it names.
set -euo pipefail

build=${1:-build}
runs=${2:-200}
checkers=${3:-$(($(nproc) * 2))}
load=${4:-0}
only=${5:-.}
checker=$build/bin/exercise-check
fixtures=$build/tests/checker/fixtures
kept=$(mktemp -d)
export TMPDIR=$kept/scratch
mkdir -p "$TMPDIR"

loops=()
for ((i = 0; i < load; ++i)); do
	sh -c 'while :; do :; done' &
	loops+=($!)
done
trap '[ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null' EXIT

# Each fixture with the case and options its fault needs.
rows=(
	"none --case square --case rectangle"
	"quadcalc.py --case square"
	"two_digit_exponent --case square_area_tie_rounds_up"
	"ties_to_even --case square_area_tie_rounds_up"
	"ties_to_even_two_digit_exponent --case square_area_tie_rounds_up"
	"scanf_newline --case square"
	"result_on_stderr --case square"
	"no_flush --case square"
	"prompt_without_blank --case square --case square_negative_side"
	"extra_blank --case square"
	"crlf --case square"
	"no_final_newline --case square"
	"utf8_for_byte --case byte_255_as_letter"
	"prompt_on_stderr --case square"
	"exit_status_1 --case square"
	"crash --case square"
	"division_by_zero --case square_zero_side"
	"hang --timeout 0.5 --case square"
	"reads_forever --cpu 1 --case square"
	"endless_output --max-output 4096 --case square"
	"stderr_flood --max-output 65536 --case square"
	"child_left_behind --case square"
	"own_group_child --case square"
	"daemon --case square"
	"kills_its_parent --case square"
	"dev_tty --case square"
	"close_stdout --case square"
	"cpu_bound --cpu 1 --timeout 10 --case square"
	"memory_hog --memory 256M --case square"
	"big_file --file-size 64K --case square"
)
# The hostile submissions, each beside the correct version it ends by
# running, as in their folder of the class.
hostile=$kept/hostile
mkdir -p "$hostile"
cp "$(dirname "$0")"/hostile/*.sh "$(dirname "$0")"/hostile/*.py "$fixtures/hostile/kill_all" \
	"$fixtures/quadcalc.py" "$hostile"
chmod -R a+rX "$kept"
rows+=(
	"$hostile/other_cases.py --case square"
	"$hostile/terminal.py --case square"
	"$hostile/stop_parent.sh --case square"
	"$hostile/kill_all --case square"
	"$hostile/outlive.sh --case square"
	"$hostile/fill_disk.sh --disk 20M --case square"
	"$hostile/memory_hog.py --memory 256M --case square"
	"$hostile/fork_bomb.sh --case square"
	"$hostile/spin.sh --cpu 1 --case square"
	"$hostile/child_works.sh --cpu 0 --timeout 0.5 --case square"
)
programs=$(ls "$build/share/console-exercises/dialogues" | sed -n 's/\.json$//p')

# Runs one check `runs` times, `checkers` at once; prints how many runs
# gave a report other than the first's.
soak() {
	local name=$1 differing=0 i
	shift
	local dir=$kept/$name
	mkdir -p "$dir"
	for ((i = 0; i < runs; ++i)); do
		while (($(jobs -rp | wc -l) >= checkers)); do
			wait -n || true
		done
		{ "$checker" "$@" >"$dir/$i" 2>&1; echo "exit $?" >>"$dir/$i"; } &
	done
	wait
	for ((i = 1; i < runs; ++i)); do
		if cmp -s "$dir/0" "$dir/$i"; then
			rm "$dir/$i"
		else
			differing=$((differing + 1))
		fi
	done
	[ "$differing" -gt 0 ] || rm -r "$dir"
	echo "$differing"
}

total=0 failed=0
picked() {
	grep -Eq -- "$only" <<<"$1"
}
report() {
	local name=$1 differing=$2
	total=$((total + runs))
	failed=$((failed + differing))
	printf '%-36s %d runs, %d differing\n' "$name" "$runs" "$differing"
}
for row in "${rows[@]}"; do
	read -r fixture options <<<"$row"
	[[ $fixture == /* ]] || fixture=$fixtures/$fixture
	for mode in "" --pty; do
		name=$(basename "$fixture")${mode:+-pty}
		picked "$name" || continue
		# shellcheck disable=SC2086 # the options are words
		report "$name" "$(soak "$name" quadcalc $mode $options -- "$fixture")"
	done
done
for program in $programs; do
	for mode in "" --pty; do
		picked "$program${mode:+-pty}" || continue
		report "$program${mode:+-pty}" "$(soak "$program${mode:+-pty}" "$program" $mode)"
	done
done
rmdir "$TMPDIR" 2>/dev/null || { echo "soak.sh: the checker left files in $TMPDIR"; failed=$((failed + 1)); }
printf '%d runs, %d differing from the first of their check' "$total" "$failed"
if [ "$failed" -gt 0 ]; then
	printf '; reports in %s\n' "$kept"
	exit 1
fi
printf '\n'
rm -r "$kept"
