#!/bin/sh
# A new exercise is one folder.  In a copy of the tree, the first step of
# docs/adding-an-exercise.md is taken as it is written, but for the name (one
# no reader would pick, so that a reader's own new program in the tree is no
# obstacle): programs/passmark/ is copied and renamed inside the copy, and no
# other file is touched; the copy is then configured and built, and the new
# program must be everywhere a program is:
#	new_program_test.sh native source-dir   built, tested, checked by
#	                                        exercise-check, installed,
#	                                        packaged, known to ./run and
#	                                        listed by the page
#	new_program_test.sh web source-dir [runtime-dir]
#	                                        built for the playground and
#	                                        its table run against it; with
#	                                        the runtime a build of the same
#	                                        sources made, the copy builds
#	                                        the programs only
set -eu
mode=$1
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
. "$(dirname "$0")/tree.sh"
copy_tree "$source" "$tree"
name=layout_probe
NAME=LAYOUT_PROBE
[ ! -e "$tree/programs/$name" ] || fail "programs/$name is there already"
# The block of commands under the heading of step 1.
awk '/^## 1\./ { step = 1 } step && /^```sh$/ { block = 1; next } block && /^```$/ { exit }
	block { print }' "$tree/docs/adding-an-exercise.md" | sed "s/evenodd/$name/g; s/EVENODD/$NAME/g" >"$work/step1.sh"
grep -q "programs/$name" "$work/step1.sh" || fail "no commands under step 1 of docs/adding-an-exercise.md"
(cd "$tree" && sh -e "$work/step1.sh") || fail "step 1 of docs/adding-an-exercise.md"
grep -rqi passmark "$tree/programs/$name" && fail "the copy still names passmark"

if [ "$mode" = web ]; then
	cmake -S "$tree" --preset web ${3:+"-DEXERCISES_WEB_RUNTIME_DIR=$3"} >/dev/null
	cmake --build "$tree/build-web" --target web_programs >/dev/null
	[ -f "$tree/build-web/programs/$name.wasm" ] || fail "no $name.wasm among the programs built for the page"
	# The engine's own dialogue test, on the one table.
	mkdir "$work/tables"
	cp "$tree/build-web/share/console-exercises/dialogues/$name.json" "$work/tables/"
	mkdir "$work/programs"
	cp "$tree/build-web/programs/$name."* "$work/programs/"
	PROGRAMS_DIR=$work/programs DIALOGUES_DIR=$work/tables \
		node --test "$tree/web/tests/engine/dialogues.test.mjs" >"$work/engine.log" 2>&1 ||
		{
			cat "$work/engine.log" >&2
			fail "the engine's dialogue test of $name"
		}
	tail -n 8 "$work/engine.log" | grep -E '^# (pass|fail)'
	echo "ok: $name built for the playground and its table passes there"
	exit 0
fi

build=$tree/build
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# What its tests need; the rest of the suite stays unbuilt.
cmake --build "$build" --target $name exercise-check dialogue_test hostile_test terminal_test \
	fault_test >/dev/null

# Its own tests: the table, the hostile table, the terminal, the faults, the
# manual page and the checker, all found by name.
ctest --test-dir "$build" -R $name -j "$(nproc)" --output-on-failure >"$work/ctest.log" ||
	{
		cat "$work/ctest.log" >&2
		fail "$name's tests"
	}
for kind in $name/${name}_dialogue $name/${name}_hostile pty/terminal.*/${name}_ \
	matrix/output_lost matrix/reader_leaves matrix/input_missing man.$name.lint \
	man.$name.examples exercise-check.$name exercise-check.$name.pty; do
	grep -Eq "Test +#[0-9]+: $kind" "$work/ctest.log" || fail "no test $kind for $name"
done
grep -E 'tests passed' "$work/ctest.log"

"$build/bin/exercise-check" $name | tail -n 1
"$tree/run" nosuch 2>&1 | grep -q " $name" || fail "./run does not know $name"

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
for file in bin/$name share/man/man1/$name.1 share/console-exercises/dialogues/$name.json; do
	[ -f "$work/root/usr/$file" ] || fail "the installation has no $file"
done
tr '\n' ' ' <"$build/CPackConfig.cmake" | grep -q "$name a test that governs a single line" ||
	fail "the package's description leaves $name out"

if command -v node >/dev/null; then
	node --input-type=module -e "
		import { programsData } from '$tree/web/site-build/programs.mjs';
		const found = programsData('$tree').find((p) => p.name === '$name');
		if (!found || found.examples.length === 0) process.exit(1);
	" || fail "the page's list leaves $name out"
fi
echo "ok: $name is built, tested, checked, installed, packaged, run and listed"
