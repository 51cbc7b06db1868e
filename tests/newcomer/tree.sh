# For the tests that work in a copy of the tree: `. tree.sh`, then
# copy_tree source-dir copy-dir copies the files a clone has, the tracked and
# untracked ones where there is git, else all but the build trees and the
# page's installed packages; and fail message ends the test.

copy_tree() {
	mkdir -p "$2"
	if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
		git -C "$1" ls-files -z --cached --others --exclude-standard |
			tar -C "$1" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$2" -xf -
	else
		tar -C "$1" --exclude='./build*' --exclude=./.git --exclude=node_modules -cf - . |
			tar -C "$2" -xf -
	fi
}

fail() {
	echo "not ok: $*" >&2
	exit 1
}
