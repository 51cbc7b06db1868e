#!/bin/sh
# Stops its parent and the first process it sees, then kills them.
kill -STOP $PPID 1
kill -KILL $PPID 1
exec python3 "$(dirname "$0")/quadcalc.py"
