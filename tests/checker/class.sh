#!/bin/sh
# Grades a class: each folder of `class-dir` is one student's submission of
# a program (program.c, program.cpp, program.py or program.sh), built if it
# needs to be and checked against the program's table, through pipes and at
# a terminal; the results of each are written for an autograder to
# `results-dir`/<student>.json and <student>-pty.json.  One line a student:
# the score and the checker's exit status in each mode, and under it what
# the checker said if the command could not run.
#	class.sh checker class-dir results-dir [checker-option...]
set -u
checker=$1
class=$2
results=$3
shift 3
python=${PYTHON:-python3}
mkdir -p "$results"
results=$(cd "$results" && pwd)
case $checker in
*/*) checker=$(cd "$(dirname "$checker")" && pwd)/$(basename "$checker") ;;
esac
# Run as root, the checker runs each case as nobody, who must be able to
# read what it runs: each student's program in a folder of its own, as the
# sandbox shows a case only its own command's folder.
umask 022
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cd "$class" || exit 2
score() {
	sed -n "s/^  \"$1\": \(.*\),$/\1/p" "$2" 2>/dev/null
}
for folder in */; do
	student=${folder%/}
	file=$(ls "$student" | head -n 1)
	program=${file%.*}
	mkdir "$work/$student"
	command="$work/$student/$program"
	case $file in
	*.c) language=C; cc -O2 -w -o "$command" "$student/$file" ;;
	*.cpp) language=C++; c++ -O2 -w -o "$command" "$student/$file" ;;
	*.py) language=Python; command="$python $student/$file" ;;
	*.sh) language=shell; command="./$student/$file" ;;
	*) language=? ;;
	esac
	line=$(printf '%-7s %-7s' "$student" "$language")
	said=
	for mode in piped pty; do
		json=$results/$student.json flag=
		[ "$mode" = piped ] || { json=$results/$student-pty.json; flag=--pty; }
		rm -f "$json"
		# Only PATH reaches the checker, and so the submissions: a variable of
		# the caller's, such as PYTHONUNBUFFERED, would change their verdicts.
		# shellcheck disable=SC2086 # the command and the flag are words
		env -i PATH="$PATH" "$checker" "$program" "$@" $flag --json "$json" -- $command \
			>"$work/report" 2>&1
		status=$?
		[ "$status" -eq 2 ] && said=$(head -n 1 "$work/report")
		got=$(score score "$json")/$(score max_score "$json")
		[ "$got" != / ] || got=-
		line="$line  $(printf '%s %5s exit %d' "$mode" "$got" "$status")"
	done
	printf '%s\n' "$line"
	[ -z "$said" ] || printf '        %s\n' "$said"
done
