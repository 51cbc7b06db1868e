#!/usr/bin/env bash
# Sizes of the engine's modules, raw and gzip -9, and of a whole site:
#   web/engine/sizes.sh [ENGINE_DIR [SITE_DIR]]
# Goals: each program's module (.wasm and .mjs) at most 64 KiB, the site at
# most 600 KiB gzip.  Prints the figures; exits 1 when a goal is missed.
set -euo pipefail
engine=${1:-build-web/engine}
site=${2:-}

gz() { gzip -9 -c "$1" | wc -c; }
raw() { wc -c <"$1"; }

status=0
printf '%-11s %9s %9s %9s %9s %9s %9s\n' program wasm wasm.gz mjs mjs.gz module module.gz
for wasm in "$engine"/*.wasm; do
	name=$(basename "$wasm" .wasm)
	mjs=$engine/$name.mjs
	w=$(raw "$wasm") wz=$(gz "$wasm") m=$(raw "$mjs") mz=$(gz "$mjs")
	printf '%-11s %9d %9d %9d %9d %9d %9d\n' "$name" "$w" "$wz" "$m" "$mz" $((w + m)) $((wz + mz))
	if ((w + m > 64 * 1024)); then
		echo "$name: module over 64 KiB" >&2
		status=1
	fi
done
printf '%-11s %9d\n' worker.js "$(raw "$engine/worker.js")"

if [[ -n $site ]]; then
	total=0 total_gz=0
	while IFS= read -r -d '' f; do
		total=$((total + $(raw "$f")))
		total_gz=$((total_gz + $(gz "$f")))
	done < <(find "$site" -type f -print0)
	printf 'site: %d bytes, %d gzip\n' "$total" "$total_gz"
	if ((total_gz > 600 * 1024)); then
		echo "site: over 600 KiB gzip" >&2
		status=1
	fi
fi
exit $status
