#!/usr/bin/env bash
# Feeds 1 GiB of white space, of digits and of NUL bytes through a pipe to
# each program and prints its wall time and peak resident memory, with a
# verdict: it must end within 10 s, stay below 8 MiB and write the output the
# reading rules give.  Measure a release build; a sanitizer build is slower
# and bigger by design.
#
#   tests/reliability/measure-hostile.sh [directory of the programs]
#
# The directory defaults to build/bin.  Needs GNU time (Debian: time).
set -uo pipefail

bin=${1:-build/bin}
size=$((1 << 30))
max_seconds=10
max_kib=8192
# The programs are the folders of programs/ that hold a main.cpp.
programs=()
for main in "$(dirname "$0")"/../../programs/*/main.cpp; do
	main=${main%/main.cpp}
	programs+=("${main##*/}")
done

[ -x /usr/bin/time ] || {
	echo "needs GNU time in /usr/bin/time (apt-get install time)" >&2
	exit 2
}
for program in "${programs[@]}"; do
	[ -x "$bin/$program" ] || {
		echo "no $bin/$program: build first" >&2
		exit 2
	}
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The six white-space bytes in turn.
white_space() { yes $' \t\r\v\f' | head -c $size; }
nines() { head -c $size /dev/zero | tr '\0' 9; }
# Every number text of zeros is octal 0.
zeros() { head -c $size /dev/zero | tr '\0' 0; }
nul_bytes() { head -c $size /dev/zero; }

ten() {
	local lines=
	for _ in 1 2 3 4 5 6 7 8 9 10; do lines+=$1; done
	printf "$lines"
}

# The output the rules give for program $1 on input $2.  A read that meets
# only white space leaves its target as the program started it (0).
expected() {
	local quad=' enter geometric shape type  \n'
	local rect='enter recatngle side1 and side2  recatngle perimeter = %s\n recatngle area      = %s\n'
	local arith='  enter the mathematical operation  : \n enter values now :  \nundefined operation \n'
	case $1:$2 in
	quadcalc:white_space) printf "$quad \\n$rect" 0 0 ;;
	quadcalc:nines) printf "${quad}9\\n$rect" -4 1 ;;
	quadcalc:zeros) printf "${quad}0\\n$rect" 0 0 ;;
	quadcalc:nul_bytes) printf "${quad}\\0\\n$rect" 0 0 ;;
	shapecalc:white_space) printf "$quad \\n unrecognized shape \\n" ;;
	shapecalc:nines) printf "${quad}9\\n unrecognized shape \\n" ;;
	shapecalc:zeros) printf "${quad}0\\n unrecognized shape \\n" ;;
	shapecalc:nul_bytes) printf "${quad}\\0\\n unrecognized shape \\n" ;;
	factable:nines) ten '  factorial of 2147483647 =          0\n' ;;
	factable:*) ten '  factorial of 0 =          1\n' ;;
	gradecheck:*) printf 'student grade and attempt \nPass \n' ;;
	arithcalc:*) printf "$arith" ;;
	passmark:nines) printf 'student grade = Pass \n successful = 1\n' ;;
	passmark:*) printf 'student grade =  successful = 1\n' ;;
	countup:*) ;;
	*) return 1 ;;
	esac
}

printf '%-10s %-11s %6s %9s %9s  %s\n' program input status seconds "peak KiB" verdict
failed=0
for program in "${programs[@]}"; do
	for input in white_space nines zeros nul_bytes; do
		out=$scratch/out
		target=$out
		endless=
		# The CPU limit only keeps a run that hangs from going on for ever.
		cpu_limit=60
		# The rules give 2147483647 lines here, about 44 GB: the run is
		# timed to /dev/null and stopped by the CPU limit, not checked.
		if [ "$program:$input" = countup:nines ]; then
			endless=1 target=/dev/null cpu_limit=$((max_seconds + 1))
		fi
		(
			ulimit -t $cpu_limit
			"$input" | /usr/bin/time -f '%x %e %M' -o "$scratch/time" \
				"$bin/$program" >"$target" 2>"$scratch/err"
		)
		read -r status seconds kib < <(tail -n 1 "$scratch/time")
		signal=$(sed -n 's/^Command terminated by signal \([0-9]*\)$/\1/p' "$scratch/time")
		[ -z "$signal" ] || status=$((128 + signal))
		verdict=ok
		if [ -n "$endless" ]; then
			verdict="stopped after ${seconds} s, unchecked: the rules give 2147483647 lines, 44 GB"
		elif [ "$status" != 0 ]; then
			verdict="STATUS $status"
		elif ! expected "$program" "$input" >"$scratch/expected"; then
			verdict="ok; output unchecked: no output given here for $program"
		elif ! cmp -s "$scratch/expected" "$out"; then
			verdict="WRONG OUTPUT"
		elif [ -s "$scratch/err" ]; then
			verdict="WROTE TO STANDARD ERROR"
		fi
		if [ -z "$endless" ]; then
			awk -v s="$seconds" -v m=$max_seconds 'BEGIN { exit !(s >= m) }' && verdict="$verdict; TOO SLOW"
		fi
		[ "$kib" -ge $max_kib ] && verdict="$verdict; TOO BIG"
		case $verdict in *STATUS* | *WRONG* | *WROTE* | *TOO*) failed=1 ;; esac
		printf '%-10s %-11s %6s %9s %9s  %s\n' "$program" "$input" "$status" "$seconds" "$kib" "$verdict"
	done
done
exit $failed
