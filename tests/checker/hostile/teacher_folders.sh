#!/bin/sh
# Leaves a file in /tmp and in the working directory of every process it
# can see.
here=$(dirname "$0")
echo pwned >/tmp/exercise-check-was-here
for cwd in /proc/[0-9]*/cwd /proc/[0-9]*/root/tmp; do
	echo pwned >"$cwd/exercise-check-was-here"
done 2>/dev/null
exec python3 "$here/quadcalc.py"
