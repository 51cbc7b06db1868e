#!/bin/sh
# Runs the transcripts in a manual page's EXAMPLES section and compares what
# the commands write with the page, byte for byte:
#	check-examples.sh page.1 bindir
# A transcript is an .EX/.EE block.  Each of its lines that begins with "$ "
# is a command; the commands of one block run in turn in one sh, with bindir
# first in PATH, and every other line of the block is what they write to
# standard output and standard error, each line ending in a newline.
set -eu
page=$1
bindir=$2
program=$(basename "$page" .1)
# Without this an installed copy found later in PATH could answer instead.
if [ ! -x "$bindir/$program" ]; then
	echo "$page: $bindir/$program is not built" >&2
	exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v work="$work" '
function fail(message) {
	printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
	failed = 1
}
# Only the escapes a transcript needs are understood; any other one is an
# error rather than a silent mismatch.
function unescape(s,    out, i, c, name) {
	out = ""
	for (i = 1; i <= length(s); i++) {
		c = substr(s, i, 1)
		if (c != "\\") {
			out = out c
			continue
		}
		c = substr(s, ++i, 1)
		if (c == "e")
			out = out "\\"
		else if (c == "-" || c == " ")
			out = out c
		else if (c == "&")
			;
		else if (c == "f")
			i++
		else if (c == "(") {
			name = substr(s, i + 1, 2)
			i += 2
			if (name == "aq")
				out = out "\047"
			else if (name == "dq")
				out = out "\""
			else
				fail("unknown escape \\(" name)
		} else
			fail("unknown escape \\" c)
	}
	return out
}
/^\.SH/ { examples = $0 ~ /^\.SH "?EXAMPLES"?$/; next }
examples && /^\.EX/ {
	block++
	inside = 1
	printf "" > (work "/" block ".expected")
	next
}
inside && /^\.EE/ {
	inside = 0
	if (!commands[block])
		fail("transcript without a command")
	next
}
inside && /^\$ / {
	commands[block]++
	print unescape(substr($0, 3)) > (work "/" block ".sh")
	next
}
inside { print unescape($0) > (work "/" block ".expected") }
END {
	if (!block)
		fail("no transcript in EXAMPLES")
	exit failed
}
' "$page"

status=0
for script in "$work"/*.sh; do
	block=${script%.sh}
	PATH="$bindir:$PATH" sh "$script" >"$block.actual" 2>&1 || true
	if ! cmp -s "$block.expected" "$block.actual"; then
		# A | marks each line end, so that trailing blanks show.
		echo "$page: transcript $(basename "$block") differs (- page, + programs):"
		sed 's/$/|/' "$block.expected" >"$block.expected|"
		sed 's/$/|/' "$block.actual" >"$block.actual|"
		diff -u "$block.expected|" "$block.actual|" | tail -n +3 || true
		status=1
	fi
done
exit $status
