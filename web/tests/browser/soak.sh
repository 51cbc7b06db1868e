#!/bin/sh
# The browser tests again and again on two cores, with two busy loops beside
# them on the same cores, as a loaded CI machine runs them:
#	web/tests/browser/soak.sh BUILD_DIR [RUNS]
# Prints each run's result and time, then "N passed, N failed".
set -eu
build=$(cd "$1" && pwd)
runs=${2:-3}
log=$(mktemp)
taskset -c 0,1 sh -c 'while :; do :; done' &
busy1=$!
taskset -c 0,1 sh -c 'while :; do :; done' &
busy2=$!
trap 'kill $busy1 $busy2; rm -f "$log"' EXIT
failed=0
run=1
while [ "$run" -le "$runs" ]; do
	start=$(date +%s)
	if taskset -c 0,1 ctest --test-dir "$build" -L browser -j2 >"$log" 2>&1; then
		result=passed
	else
		result=failed
		failed=$((failed + 1))
		grep -E '\*\*\*|Failed' "$log" || true
	fi
	echo "run $run: $result in $(($(date +%s) - start)) s; $(grep -E 'tests passed' "$log" || true)"
	run=$((run + 1))
done
echo "$((runs - failed)) passed, $failed failed"
