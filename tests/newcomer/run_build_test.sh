#!/bin/sh
# ./run as a newcomer meets it, in a copy of the tree: under Make where there
# is one (Ninja hides nothing ./run must do itself), a program added after
# build-run/ was configured builds and runs, and a program that does not
# compile shows the compiler's own words and ./run fails.
#	run_build_test.sh source-dir
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
. "$(dirname "$0")/tree.sh"
copy_tree "$source" "$tree"

# The tools of PATH but ninja, so that ./run takes Make.
generator=Ninja
if command -v make >/dev/null; then
	generator=Make
	mkdir "$work/path"
	old_ifs=$IFS
	IFS=:
	for dir in $PATH; do
		for tool in "$dir"/*; do
			name=${tool##*/}
			[ "$name" != ninja ] && [ ! -e "$work/path/$name" ] && ln -s "$tool" "$work/path/$name"
		done
	done
	IFS=$old_ifs
	PATH=$work/path
fi

cd "$tree"
[ "$(printf 2 | ./run countup)" = "$(printf 'counter =   1\ncounter =   2')" ] ||
	fail "./run countup"

# A program added as docs/adding-an-exercise.md begins.
cp -r programs/passmark programs/run_probe
(cd programs/run_probe && mv passmark.1 run_probe.1 && sed -i 's/passmark/run_probe/g' *)
[ "$(printf 70 | ./run run_probe)" = "$(printf 'student grade = Pass \n successful = 1')" ] ||
	fail "./run of a program added after build-run/ was configured ($generator)"

echo 'this is not C++' >>programs/run_probe/main.cpp
status=0
printf 70 | ./run run_probe >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "./run of a program that does not compile exits with 0"
[ ! -s "$work/out" ] || fail "./run started the program that does not compile"
grep -q 'main.cpp:[0-9]*:[0-9]*: error' "$work/err" ||
	fail "./run does not show the compiler's error: $(cat "$work/err")"
echo "ok: ./run under $generator builds a new program, and shows the compiler's error"
