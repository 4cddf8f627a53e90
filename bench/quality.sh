#!/usr/bin/env bash
# Quality report on the bench set: generates height maps of three kinds,
# runs the real tool on each and compares its 3Dc output with the exact
# normal map and with the best any encoder could do on the same blocks.
#   bench/quality.sh [sizes...]     default: 512
#   bench/quality.sh --smoke        one small map (what CI runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
work="$build/bench-quality"

sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(512)
smoke=false
[[ ${sizes[0]} == --smoke ]] && { smoke=true; sizes=(64); }

bash "$root/scripts/setup.sh"
# Build messages go to standard error, so a broken build says why.
bash "$root/scripts/build.sh" release "$build" >&2

rm -rf "$work" && mkdir -p "$work"
cd "$work"
for size in "${sizes[@]}"; do
  "$build/bin/make_heightmaps" "$size" "$work" .png >/dev/null
done
for map in "$work"/*.png; do
  $smoke && [[ $map != *smooth* ]] && continue
  name=$(basename "$map" .png)
  echo "=== $name"
  "$build/bin/bumpweld" "$(basename "$map")" >/dev/null
  "$build/bin/quality_report" "$map" "$work/${name}3Dc.dds" 4096
  echo
done
