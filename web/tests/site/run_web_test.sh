#!/bin/sh
# ./run web asks for the playground's tools and for nothing else: CMake,
# Ninja, Node.js and npm (the programs are compiled by the page's own
# compiler, under Node). Without one of them it names it with its install
# line and exits 2, and begins no build directory; with all four, and no
# C++ compiler, it goes on to configure, and the playground's build
# configures. The run script is tried from a copy of its own, in a folder
# with no build-web/ (and no project, so that its configuring fails at
# once), with a PATH that holds only these tools and what a shell script
# needs.
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source/run" "$work/run"

fail() {
	echo "not ok: $*" >&2
	exit 1
}

tools="cmake ninja node npm"

# A PATH of links to the tools found here, all but the ones named.
path_without() {
	bin=$work/bin-${1:-all}
	mkdir "$bin"
	for tool in sh cat mktemp rm sed $tools; do
		case " $* " in *" $tool "*) continue ;; esac
		found=$(command -v "$tool") && ln -s "$found" "$bin/$tool"
	done
	echo "$bin"
}

for tool in $tools; do
	status=0
	PATH=$(path_without "$tool") "$work/run" web >"$work/out" 2>&1 || status=$?
	[ "$status" -eq 2 ] || fail "without $tool: exit status $status, not 2"
	grep -q "^\./run: $tool not found; install with:" "$work/out" &&
		grep -q "^  sudo apt-get install .*(Debian, Ubuntu)" "$work/out" ||
		fail "without $tool: $(cat "$work/out")"
	[ ! -e "$work/build-web" ] || fail "without $tool: a build-web/ was begun"
	echo "ok: without $tool: $(cat "$work/out")"
done

status=0
TMPDIR=$work CXX= PATH=$(path_without) "$work/run" web >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "with $tools: exit status $status, not 1: $(cat "$work/out")"
grep -q "^\./run: configuring the playground failed" "$work/out" || fail "with $tools: $(cat "$work/out")"
! grep -q "not found; install" "$work/out" || fail "with $tools, something more was asked for: $(cat "$work/out")"
echo "ok: with $tools alone it goes on to configure"

CXX= PATH=$work/bin-all cmake -S "$source" -B "$work/configured" -G Ninja -DEXERCISES_WEB=ON \
	-DEXERCISES_TESTS=OFF >"$work/out" 2>&1 || fail "the playground does not configure with $tools alone: $(cat "$work/out")"
echo "ok: the playground configures with $tools alone"
