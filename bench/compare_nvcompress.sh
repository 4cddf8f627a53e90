#!/usr/bin/env bash
# Times bumpweld against NVIDIA Texture Tools' nvcompress on the same
# height map, alternating runs, and prints the wall-time and peak-memory
# ratios and the median time of each of bumpweld's stages (its own and its
# compressor's).
#   bench/compare_nvcompress.sh [runs] [size | height map] [.png | .dds | ...]
# By default: 3 runs on a generated 4096 x 4096 smooth map written as PNG.
# A file in place of the size is used as it is (a photo height map, say).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
what=${2:-4096}
extension=${3:-.png}
build="$root/build-release"
work="$build/bench-compare"

bash "$root/scripts/setup.sh"
bash "$root/scripts/install-packages.sh" libnvtt-bin
# Build messages go to standard error, so a broken build says why.
bash "$root/scripts/build.sh" release "$build" >&2

mkdir -p "$work"
if [[ -f $what ]]; then
  map=$(basename "$what")
  cp "$what" "$work/$map"
  cd "$work"
else
  cd "$work"
  map="smooth-$what$extension"
  [[ -f $map ]] || "$build/bin/make_heightmaps" "$what" "$work" "$extension" >/dev/null
fi
cp "$build/bin/bumpweld" "$build/bin/texconv.exe" "$work/"

python3 "$root/bench/measure_run.py" --runs "$runs" --workdir "$work" \
  --name bumpweld -- env BUMPWELD_TIMINGS=1 ./bumpweld "$map" \
  --name nvcompress -- nvcompress -tonormal -repeat -bc5 "$map" "${map%.*}-nvtt.dds"
