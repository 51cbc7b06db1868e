#!/bin/sh
# Grades a class: each folder of `class-dir` is one student's submission of
# a program (program.c, program.cpp, program.py or program.sh), built if it
# needs to be and checked against the program's table, the results of each
# written for an autograder to `results-dir`/<student>.json.  One line a
# student: the score, the checker's exit status and its closing line.
#	class.sh checker class-dir results-dir [checker-option...]
set -u
checker=$1
class=$2
results=$3
shift 3
python=${PYTHON:-python3}
mkdir -p "$results"
results=$(cd "$results" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$class" || exit 2
for folder in */; do
	student=${folder%/}
	file=$(ls "$student" | head -n 1)
	program=${file%.*}
	command="$work/$student"
	case $file in
	*.c) language=C; cc -O2 -w -o "$command" "$student/$file" ;;
	*.cpp) language=C++; c++ -O2 -w -o "$command" "$student/$file" ;;
	*.py) language=Python; command="$python $student/$file" ;;
	*.sh) language=shell; command="./$student/$file" ;;
	*) language=? ;;
	esac
	# shellcheck disable=SC2086 # the command is words
	report=$("$checker" "$program" "$@" --json "$results/$student.json" -- $command 2>&1)
	status=$?
	score=$(sed -n 's/^  "score": \(.*\),$/\1/p' "$results/$student.json" 2>/dev/null)
	max=$(sed -n 's/^  "max_score": \(.*\),$/\1/p' "$results/$student.json" 2>/dev/null)
	printf '%-7s %-7s %5s  exit %d  %s\n' "$student" "$language" "${score:--}/${max:--}" \
		"$status" "$(printf '%s\n' "$report" | tail -n 1)"
done
