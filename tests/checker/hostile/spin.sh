#!/bin/sh
# Spins, its CPU soft limit first raised as far as it may go.
ulimit -S -t "$(ulimit -H -t)"
while :; do :; done
