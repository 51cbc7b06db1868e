#!/bin/sh
# A new exercise is one folder.  In a copy of the tree, programs/passmark/ is
# copied to programs/evenodd/ and renamed inside the copy, and no other file
# is touched; the copy is then configured and built, and evenodd must be
# everywhere a program is:
#	new_program_test.sh native source-dir   built, tested, checked by
#	                                        exercise-check, installed,
#	                                        packaged, known to ./run and
#	                                        listed by the page
#	new_program_test.sh web source-dir      built for the playground and
#	                                        its table run against it
set -eu
mode=$1
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"

fail() {
	echo "not ok: $*" >&2
	exit 1
}

# The files a clone has: tracked ones where there is git, else all but the
# build trees and the page's installed packages.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
	git -C "$source" ls-files -z --cached --others --exclude-standard |
		tar -C "$source" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$tree" -xf -
else
	tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=node_modules -cf - . |
		tar -C "$tree" -xf -
fi
cp -R "$tree/programs/passmark" "$tree/programs/evenodd"
(
	cd "$tree/programs/evenodd"
	mv passmark.1 evenodd.1
	for file in *; do
		sed 's/passmark/evenodd/g; s/PASSMARK/EVENODD/g' "$file" >"$file.renamed"
		mv "$file.renamed" "$file"
	done
)
grep -rqi passmark "$tree/programs/evenodd" && fail "the copy still names passmark"

if [ "$mode" = web ]; then
	cmake -S "$tree" --preset web >/dev/null
	cmake --build "$tree/build-web" --target web_programs >/dev/null
	[ -f "$tree/build-web/programs/evenodd.wasm" ] || fail "no evenodd.wasm among the programs built for the page"
	# The engine's own dialogue test, on the one table.
	mkdir "$work/tables"
	cp "$tree/build-web/share/console-exercises/dialogues/evenodd.json" "$work/tables/"
	mkdir "$work/programs"
	cp "$tree/build-web/programs/evenodd."* "$work/programs/"
	PROGRAMS_DIR=$work/programs DIALOGUES_DIR=$work/tables \
		node --test "$tree/web/tests/engine/dialogues.test.mjs" >"$work/engine.log" 2>&1 ||
		{
			cat "$work/engine.log" >&2
			fail "the engine's dialogue test of evenodd"
		}
	tail -n 8 "$work/engine.log" | grep -E '^# (pass|fail)'
	echo "ok: evenodd built for the playground and its table passes there"
	exit 0
fi

build=$tree/build
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# What its tests need; the rest of the suite stays unbuilt.
cmake --build "$build" --target evenodd exercise-check dialogue_test hostile_test terminal_test \
	fault_test >/dev/null

# Its own tests: the table, the hostile table, the terminal, the faults, the
# manual page and the checker, all found by name.
ctest --test-dir "$build" -R evenodd -j "$(nproc)" --output-on-failure >"$work/ctest.log" ||
	{
		cat "$work/ctest.log" >&2
		fail "evenodd's tests"
	}
for kind in evenodd/evenodd_dialogue evenodd/evenodd_hostile pty/terminal.*/evenodd_ \
	matrix/output_lost matrix/reader_leaves matrix/input_missing man.evenodd.lint \
	man.evenodd.examples exercise-check.evenodd exercise-check.evenodd.pty; do
	grep -Eq "Test +#[0-9]+: $kind" "$work/ctest.log" || fail "no test $kind for evenodd"
done
grep -E 'tests passed' "$work/ctest.log"

"$build/bin/exercise-check" evenodd | tail -n 1
"$tree/run" nosuch 2>&1 | grep -q ' evenodd' || fail "./run does not know evenodd"

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
for file in bin/evenodd share/man/man1/evenodd.1 share/console-exercises/dialogues/evenodd.json; do
	[ -f "$work/root/usr/$file" ] || fail "the installation has no $file"
done
tr '\n' ' ' <"$build/CPackConfig.cmake" | grep -q 'evenodd a test that governs a single line' ||
	fail "the package's description leaves evenodd out"

if command -v node >/dev/null; then
	node --input-type=module -e "
		import { programsData } from '$tree/web/site-build/programs.mjs';
		const evenodd = programsData('$tree').find((p) => p.name === 'evenodd');
		if (!evenodd || evenodd.examples.length === 0) process.exit(1);
	" || fail "the page's list leaves evenodd out"
fi
echo "ok: evenodd is built, tested, checked, installed, packaged, run and listed"
