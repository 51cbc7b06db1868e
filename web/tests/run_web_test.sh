#!/bin/sh
# ./run web on a machine without the playground's tools: it names each
# missing one with its install line and exits 2, and begins no build
# directory. The run script is tried from a copy of its own, in a folder with
# no build-web/, with a PATH that holds the tools but the one left out.
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source/run" "$work/run"

fail() {
	echo "not ok: $*" >&2
	exit 1
}

# A PATH of links to the tools found here, all but the ones named.
path_without() {
	bin=$work/bin-$1
	mkdir "$bin"
	for tool in sh cat mktemp rm sed cmake ninja em++ node npm; do
		case " $* " in *" $tool "*) continue ;; esac
		found=$(command -v "$tool") && ln -s "$found" "$bin/$tool"
	done
	echo "$bin"
}

for tool in cmake ninja em++ node npm; do
	status=0
	PATH=$(path_without "$tool") "$work/run" web >"$work/out" 2>&1 || status=$?
	[ "$status" -eq 2 ] || fail "without $tool: exit status $status, not 2"
	grep -q "^\./run: $tool not found; install it with: sudo apt-get install " "$work/out" ||
		fail "without $tool: $(cat "$work/out")"
	[ ! -e "$work/build-web" ] || fail "without $tool: a build-web/ was begun"
	echo "ok: without $tool: $(cat "$work/out")"
done
