#!/bin/sh
# Fills its working directory and /tmp, each file below the file size limit.
i=0
while [ $i -lt 40 ]; do
	head -c 8M /dev/zero >/tmp/fill$i && head -c 8M /dev/zero >fill$i || break
	i=$((i + 1))
done 2>/dev/null
