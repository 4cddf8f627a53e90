#!/usr/bin/env bash
# Times bumpweld against NVIDIA Texture Tools' nvcompress on the same
# height map (default: a generated 4096 x 4096 smooth map), alternating
# runs, and prints the wall-time and peak-memory ratios and the median time of
# each of bumpweld's stages (its own and its compressor's).
#   bench/compare_nvcompress.sh [runs, default 3] [size, default 4096]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
size=${2:-4096}
build="$root/build-release"
work="$build/bench-compare"

bash "$root/scripts/setup.sh"
bash "$root/scripts/install-packages.sh" libnvtt-bin
# Build messages go to standard error, so a broken build says why.
bash "$root/scripts/build.sh" release "$build" >&2

mkdir -p "$work"
cd "$work"
map="smooth-$size.png"
[[ -f $map ]] || "$build/bin/make_heightmaps" "$size" "$work" .png >/dev/null
cp "$build/bin/bumpweld" "$build/bin/texconv.exe" "$work/"

python3 "$root/bench/measure_run.py" --runs "$runs" --workdir "$work" \
  --name bumpweld -- env BUMPWELD_TIMINGS=1 ./bumpweld "$map" \
  --name nvcompress -- nvcompress -tonormal -repeat -bc5 "$map" "smooth-$size-nvtt.dds"
