#!/bin/sh
# Leaves processes that would outlive the case: one that setsid() takes
# out of the case's process group, one whose parent has gone, one immune
# to hangups.
setsid sleep 300 &
(sleep 300 &)
nohup sh -c 'sleep 300' >/dev/null 2>&1 &
exec python3 "$(dirname "$0")/quadcalc.py"
