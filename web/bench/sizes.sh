#!/usr/bin/env bash
# Sizes of the programs' modules, raw and gzip -9, and of a whole site:
#   web/bench/sizes.sh [PROGRAMS_DIR [SITE_DIR]]
# Goals: each program's module at most 64 KiB, the site at most 600 KiB
# gzip.  The site is the plain page: the editor's compiler and editor
# (toolchain/, editor/) are fetched only when Edit is chosen and are
# counted apart.  Prints the figures; exits 1 when a goal is missed.
set -euo pipefail
engine=${1:-build-web/programs}
site=${2:-}

gz() { gzip -9 -c "$1" | wc -c; }
raw() { wc -c <"$1"; }

status=0
printf '%-11s %9s %9s\n' program wasm wasm.gz
for wasm in "$engine"/*.wasm; do
	name=$(basename "$wasm" .wasm)
	w=$(raw "$wasm") wz=$(gz "$wasm")
	printf '%-11s %9d %9d\n' "$name" "$w" "$wz"
	if ((w > 64 * 1024)); then
		echo "$name: module over 64 KiB" >&2
		status=1
	fi
done
printf '%-11s %9d %9d\n' worker.js "$(raw "$engine/worker.js")" "$(gz "$engine/worker.js")"
printf '%-11s %9d %9d\n' wasi.mjs "$(raw "$engine/wasi.mjs")" "$(gz "$engine/wasi.mjs")"

if [[ -n $site ]]; then
	total=0 total_gz=0
	while IFS= read -r -d '' f; do
		total=$((total + $(raw "$f")))
		total_gz=$((total_gz + $(gz "$f")))
	done < <(find "$site" -type f -not -path "$site/toolchain/*" -not -path "$site/editor/*" -print0)
	printf 'site: %d bytes, %d gzip (without the editor and its compiler)\n' "$total" "$total_gz"
	if ((total_gz > 600 * 1024)); then
		echo "site: over 600 KiB gzip" >&2
		status=1
	fi
fi
exit $status
