#!/usr/bin/env bash
# A mixed batch's peak memory against its budget: large and small height
# maps converted at -j 8, once with --memory-limit and once without, each
# run's peak resident size (the kernel's own count) beside the budget plus
# what the program takes by itself (a run on a tiny map). Fails when the
# bounded run's peak exceeds that sum.
#   bench/batch_memory.sh [budget, default 160M]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
budget=${1:-160M}
build="$root/build-release"
bash "$root/scripts/build.sh" release "$build" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/maps"
i=0
for size in 4096 2048 2048 512 512 512 512; do
  i=$((i + 1))
  mkdir -p "$work/gen-$i"
  "$build/bin/make_heightmaps" "$size" "$work/gen-$i" .png >/dev/null
done
n=0
for map in "$work"/gen-*/*.png; do
  n=$((n + 1))
  cp "$map" "$work/maps/$n-$(basename "$map")"
done
mkdir -p "$work/tiny"
"$build/bin/make_heightmaps" 4 "$work/tiny" .png >/dev/null

# Peak resident size in bytes of a command, from the kernel's accounting.
peak() {
  python3 - "$@" <<'PY'
import os, sys
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("the run failed")
print(usage.ru_maxrss * 1024)
PY
}
to_bytes() { python3 -c "import sys; u='KMGT'; t=sys.argv[1]; print(int(t[:-1]) << 10*(u.index(t[-1].upper())+1) if t[-1].isalpha() else int(t))" "$1"; }

alone=$(peak "$build/bin/bumpweld" --quiet -o "$work/tiny.dds" -- "$(ls "$work"/tiny/*.png | head -n 1)")
bounded=$(peak "$build/bin/bumpweld" --quiet -j 8 --memory-limit "$budget" --output-dir "$work/bounded" -- "$work/maps/"*.png)
unbounded=$(peak "$build/bin/bumpweld" --quiet -j 8 --output-dir "$work/unbounded" -- "$work/maps/"*.png)
cmp -s <(cd "$work/bounded" && sha256sum -- *) <(cd "$work/unbounded" && sha256sum -- *) ||
  { echo "batch_memory: the bounded batch wrote other bytes" >&2; exit 1; }
limit=$(( $(to_bytes "$budget") + alone ))
mib() { echo "$(( $1 >> 20 )) MiB"; }
echo "$n maps ($(ls "$work/gen-1" | wc -l) of 4096 x 4096, $(( $(ls "$work/gen-2" | wc -l) * 2 )) of 2048 x 2048, $(( $(ls "$work/gen-4" | wc -l) * 4 )) of 512 x 512) at -j 8"
echo "the program alone:             $(mib "$alone")"
echo "--memory-limit $budget: peak $(mib "$bounded") (budget + the program alone: $(mib "$limit"))"
echo "no --memory-limit:        peak $(mib "$unbounded")"
(( bounded <= limit )) || { echo "batch_memory: the peak exceeds the budget" >&2; exit 1; }
