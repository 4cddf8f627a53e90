#!/usr/bin/env bash
# Checks the build examples in examples/: the CMake function and the Makefile
# must make byte for byte what `bumpweld <file>` makes, rebuild only what
# changed, and leave no temporary files behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/build.sh" release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Where the tool keeps its private folders; must be empty at the end.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/maps" "$work/bin" "$work/generated"

fail() {
  echo "examples-test: $*" >&2
  exit 1
}

# A copy of the tool and its compressor, so the test can touch it freely.
cp "$root/build-release/bin/bumpweld" "$root/build-release/bin/texconv.exe" "$work/bin/"
bumpweld="$work/bin/bumpweld"

# Height maps with distinct names; wall.v2 checks that only the last
# extension is dropped.
cp "$root/samples/heightmap.png" "$work/maps/rock.png"
cp "$root/samples/heightmap.tga" "$work/maps/brick.tga"
cp "$root/samples/heightmap.dds" "$work/maps/tile.dds"
cp "$root/samples/heightmap.png" "$work/maps/wall.v2.png"
for kind in .bmp:40 .pcx:24 .jpg:32; do
  "$root/build-release/bin/make_heightmaps" "${kind#*:}" "$work/generated" "${kind%:*}" >/dev/null
done
cp "$work/generated"/*.bmp "$work/maps/"
cp "$work/generated"/smooth-*.pcx "$work/maps/"
cp "$work/generated"/shapes-*.jpg "$work/maps/"
count=$(find "$work/maps" -type f | wc -l)

# (a) The reference: the original form, one file at a time.
cp -r "$work/maps" "$work/original"
(
  cd "$work/original"
  for map in *; do
    "$bumpweld" "$map" >/dev/null || fail "bumpweld $map failed"
  done
)
[ "$(find "$work/original" -name '*3Dc.dds' | wc -l)" -eq "$count" ] || fail "the original form made too few outputs"
[ "$(find "$work/original" -type f | wc -l)" -eq $((2 * count)) ] || fail "the original form left files behind"

# Every output in $1 must equal the reference, and nothing else be there.
compare() {
  local dir=$1 made
  made=$(find "$dir" -maxdepth 1 -type f | wc -l)
  [ "$made" -eq "$count" ] || fail "$dir holds $made files, not $count"
  for reference in "$work/original"/*3Dc.dds; do
    cmp "$reference" "$dir/$(basename "$reference")" || fail "$dir differs from bumpweld <file>"
  done
}

# (b) CMake with Ninja.
cmake -G Ninja -S "$root/examples" -B "$work/build" \
  -DHEIGHT_MAP_DIR="$work/maps" -DBUMPWELD="$bumpweld" >/dev/null
cmake --build "$work/build" -j 4 >/dev/null
compare "$work/build/normal-maps"

again=$(cmake --build "$work/build" -j 4)
grep -q "no work to do" <<<"$again" || fail "a second build did work: $again"

# Ninja prints one [n/total] line per step it runs.
steps() { grep -c '^\[' <<<"$1" || true; }
touch "$work/maps/brick.tga"
again=$(cmake --build "$work/build" -j 4)
if ! { [ "$(steps "$again")" -eq 1 ] && grep -q "brick3Dc.dds" <<<"$again"; }; then
  fail "touching one map did not rebuild exactly it: $again"
fi
touch "$bumpweld"
again=$(cmake --build "$work/build" -j 4)
[ "$(steps "$again")" -eq "$count" ] || fail "a new bumpweld did not rebuild every map: $again"
compare "$work/build/normal-maps"

# (c) GNU make.
make_maps() {
  make -f "$root/examples/Makefile" HEIGHT_MAP_DIR="$work/maps" OUT="$work/make-out" BUMPWELD="$bumpweld" "$@"
}
make_maps -j4 >/dev/null
compare "$work/make-out"
make_maps -q || fail "make has work left after a full build"
touch "$work/maps/rock.png"
again=$(make_maps -j4)
if ! { [ "$(grep -c -- ' -o ' <<<"$again")" -eq 1 ] && grep -q "rock3Dc.dds" <<<"$again"; }; then
  fail "touching one map did not rebuild exactly it with make: $again"
fi
compare "$work/make-out"

# Two maps that would write the same output are refused by both.
mkdir "$work/clash"
cp "$root/samples/heightmap.png" "$root/samples/heightmap.tga" "$work/clash/"
if cmake -G Ninja -S "$root/examples" -B "$work/clash-build" -DHEIGHT_MAP_DIR="$work/clash" \
  -DBUMPWELD="$bumpweld" >"$work/clash.log" 2>&1; then
  fail "CMake took two maps with one output name"
fi
grep -q "would both write" "$work/clash.log" || fail "CMake's clash message is missing: $(cat "$work/clash.log")"
if make -f "$root/examples/Makefile" HEIGHT_MAP_DIR="$work/clash" OUT="$work/clash-out" \
  BUMPWELD="$bumpweld" >"$work/clash.log" 2>&1; then
  fail "make took two maps with one output name"
fi
grep -q "share a name: heightmap" "$work/clash.log" || fail "make's clash message is missing: $(cat "$work/clash.log")"

[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files left in TMPDIR: $(ls -A "$TMPDIR")"
echo "examples: $count maps; CMake/Ninja and make outputs equal bumpweld <file>; rebuilds only what changed; no temporary files left"
