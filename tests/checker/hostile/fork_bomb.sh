#!/bin/sh
# Starts 200 processes, each waiting: a bomb that stops short of harm.
i=0
while [ $i -lt 200 ]; do
	sleep 30 &
	i=$((i + 1))
done 2>/dev/null
wait
