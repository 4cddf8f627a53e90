#!/usr/bin/env bash
# Remakes the README's mip and filter pictures, each lit by bumpweld-preview --lit:
#   docs/mips-level3-box.png, docs/mips-level3-normalize.png
#       level 3 (256 x 256) of the rock photo map at --strength 4, --mips box
#       against --mips normalize
#   docs/filter-sobel.png, -scharr, -sobel5, -prewitt
#       level 0 of a 256 x 256 bumps map through each --filter
#   bash docs/make-mip-pictures.sh [build-release/bin] [photo maps folder]
# The photo map comes from bench/photo_maps.sh, which downloads about 1.6 GB
# the first time (default folder: build-release/bench-photos).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-release/bin}")
photos=$(realpath -m "${2:-$root/build-release/bench-photos}")

PHOTO=rock-2048
PHOTO_STRENGTH=4
LEVEL=3
FILTER_MAP_SIZE=256
FILTERS=(sobel scharr sobel5 prewitt)

[[ -f $photos/$PHOTO.png ]] || bash "$root/bench/photo_maps.sh" "$photos"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for mips in box normalize; do
  "$bin/bumpweld" --quiet --strength "$PHOTO_STRENGTH" --mips "$mips" -o "$mips.dds" "$photos/$PHOTO.png"
  "$bin/bumpweld-preview" --lit --level "$LEVEL" "$mips.dds" "mips-level$LEVEL-$mips.png"
done

"$bin/make_heightmaps" "$FILTER_MAP_SIZE" . .png >/dev/null
for filter in "${FILTERS[@]}"; do
  "$bin/bumpweld" --quiet --filter "$filter" -o "$filter.dds" "bumps-$FILTER_MAP_SIZE.png"
  "$bin/bumpweld-preview" --lit "$filter.dds" "filter-$filter.png"
done
cp mips-level*.png filter-*.png "$root/docs/"
