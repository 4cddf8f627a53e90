#!/usr/bin/env bash
# Builds examples/embed against an installed prefix, once through the CMake
# package and once through pkg-config, and checks that each gives the bytes
# `bumpweld -o OUT -- IN` gives, for every sample and a few generated maps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/build.sh" release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "embed-test: $*" >&2
  exit 1
}

cmake --install "$root/build-release" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples/embed" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
pkg_config_flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs bumpweld)
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++17 -O2 -o "$work/embed-convert-pc" "$root/examples/embed/embed-convert.cpp" $pkg_config_flags

mkdir -p "$work/maps"
cp "$root"/samples/* "$work/maps/"
"$root/build-release/bin/make_heightmaps" 37 "$work/maps" .png >/dev/null
"$root/build-release/bin/make_heightmaps" 5 "$work/maps" .tga >/dev/null

checked=0
for map in "$work"/maps/*; do
  "$root/build-release/bin/bumpweld" --quiet -o "$work/expected.dds" -- "$map"
  for program in "$work/build/embed-convert" "$work/embed-convert-pc"; do
    rm -f "$work/made.dds"
    "$program" "$map" "$work/made.dds" || fail "$(basename "$program") failed on $(basename "$map")"
    cmp -s "$work/expected.dds" "$work/made.dds" || fail "$(basename "$program") differs from bumpweld on $(basename "$map")"
    checked=$((checked + 1))
  done
done
# A refusal is a reason, not a file.
printf 'not a picture' >"$work/broken.png"
if "$work/build/embed-convert" "$work/broken.png" "$work/made-broken.dds" 2>"$work/reason"; then
  fail "a damaged input was converted"
fi
[[ ! -e $work/made-broken.dds ]] || fail "a damaged input left a file"
grep -q "broken.png: " "$work/reason" || fail "the refusal names no file: $(cat "$work/reason")"
echo "embed-test: $checked conversions through the installed library match bumpweld -o"
