#!/bin/sh
# The classroom workflow's steps, run as GitHub Actions runs them, on a
# right and on a wrong submission: the right one passes and the wrong one
# fails the run, and each leaves its results for a grader.
#	workflow.sh workflow.yml bin-dir class-dir python3
set -u
workflow=$1
bin=$(cd "$2" && pwd)
class=$3
python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
	echo "workflow.sh: $*" >&2
	status=1
}
here=$(cd "$(dirname "$0")" && pwd)
# One run: the student's file alone in a repository; the expected exit
# status of the run and score.
grade() {
	student=$1 expected=$2 score=$3
	repository=$work/$student/repository
	mkdir -p "$repository"
	cp "$class/$student"/* "$repository/"
	PATH="$bin:$PATH" "$python" "$here/workflow.py" "$workflow" "$repository" >"$work/$student/log" 2>&1
	got=$?
	[ "$got" -eq "$expected" ] || { cat "$work/$student/log"; fail "$student: the run exits with $got, not $expected"; }
	grep -q "\"score\": $score," "$repository/results.json" ||
		fail "$student: results.json does not give the score $score"
	grep -q '^```$' "$work/$student/runner-temp/summary.md" ||
		fail "$student: the run's summary holds no report"
}
grade ada 0 14
grade cleo 0 14
grade ewa 1 8
exit $status
