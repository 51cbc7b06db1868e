#!/bin/sh
# A number as the C version reads it: blank lines skipped, 0x hexadecimal,
# a leading 0 octal, and what follows the digits left alone.
printf 'student grade = '
line=
while [ -z "$(printf '%s' "$line" | tr -d ' \t')" ]; do
	IFS= read -r more || { line=$line$more; break; }
	line=$line$more
done
number=$(printf '%s\n' "$line" | sed -n 's/^[[:space:]]*\([-+]\{0,1\}\(0[xX][0-9a-fA-F][0-9a-fA-F]*\|[0-9][0-9]*\)\).*/\1/p')
grade=$((${number:-0}))
if [ "$grade" -ge 50 ]; then
	echo 'Pass '
fi
echo ' successful = 1'
