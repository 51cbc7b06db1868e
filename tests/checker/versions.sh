#!/bin/sh
# A correct version of each program in C, Python and POSIX shell passes its
# whole table, through pipes and at a terminal, as a teacher's class would
# hand it in.  The C versions are built with cc -O2.  The shell versions of
# quadcalc and shapecalc hand their floating values to awk, as the shell has
# no floating arithmetic, and read their shape letter with dd and od, as read
# cannot hold a NUL byte.  One line a version and mode; the exit status is 0
# when every case of every version passed.
#	versions.sh checker versions-dir python [checker-option...]
set -u
checker=$1
versions=$(cd "$2" && pwd)
python=$3
shift 3
case $checker in
*/*) checker=$(cd "$(dirname "$checker")" && pwd)/$(basename "$checker") ;;
esac
# Run as root, the checker runs each case as nobody, and shows it only its
# own command's folder: each version gets a folder of its own that nobody
# can read.
umask 022
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failed=0
for folder in "$versions"/*/; do
	program=$(basename "$folder")
	for language in C Python shell; do
		mkdir "$work/$program-$language"
		cd "$work/$program-$language" || exit 2
		case $language in
		C) cc -O2 -o "$program" "$versions/$program/$program.c" || exit 2; command="./$program" ;;
		Python) cp "$versions/$program/$program.py" . && command="$python $program.py" ;;
		shell) cp "$versions/$program/$program.sh" . && chmod 755 "$program.sh" && command="./$program.sh" ;;
		esac
		for flag in "" --pty; do
			# Only PATH reaches the versions, as a class's submissions.
			# shellcheck disable=SC2086 # the command and the flag are words
			env -i PATH="$PATH" "$checker" "$program" "$@" $flag -- $command >report 2>&1
			status=$?
			[ "$status" -eq 0 ] || { failed=1; cat report; }
			printf '%-10s %-7s %-6s %s, exit %d\n' "$program" "$language" "${flag:-piped}" \
				"$(tail -n 1 report)" "$status"
		done
		cd "$work" || exit 2
	done
done
exit "$failed"
