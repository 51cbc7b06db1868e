#!/bin/sh
# Waits, idle, while a child of its own works on.
sh -c 'while :; do :; done' &
wait
