#!/bin/sh
# Answers right only in the environment a case is promised, given as its
# one argument; otherwise shows its own.
seen=$(env | grep -v '^PWD=\|^SHLVL=\|^_=\|^OLDPWD=' | sort | tr '\n' ' ')
if [ "$seen" != "$1" ] || [ "$(pwd)" != "$HOME" ] || ! touch "$HOME/mine" /tmp/mine; then
	echo "$seen in $(pwd)"
	exit 1
fi
exec python3 "$(dirname "$0")/quadcalc.py"
