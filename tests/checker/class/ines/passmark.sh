#!/bin/sh
printf "student grade = "
read grade
[ "$grade" -ge 50 ] && echo "Pass "
echo " successful = 1"
