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
# Extensions in any letter case, and the long JPEG one.
cp "$root/samples/heightmap.png" "$work/maps/BOULDER.PNG"
cp "$root/samples/heightmap.tga" "$work/maps/Slab.Tga"
for kind in .bmp:40 .pcx:24 .jpg:32; do
  "$root/build-release/bin/make_heightmaps" "${kind#*:}" "$work/generated" "${kind%:*}" >/dev/null
done
cp "$work/generated"/*.bmp "$work/maps/"
cp "$work/generated"/smooth-*.pcx "$work/maps/"
cp "$work/generated"/shapes-*.jpg "$work/maps/"
first_jpeg=$(find "$work/generated" -name 'shapes-*.jpg' | head -n 1)
cp "$first_jpeg" "$work/maps/photo.jpeg"
cp "$first_jpeg" "$work/maps/PHOTO2.JPG"
# Headerless height files, in any letter case too.
cp "$root/tests/fixtures/raw/heights5x5.r16" "$work/maps/TERRAIN.R16"
cp "$root/tests/fixtures/raw/heights5x5.raw" "$work/maps/dune.Raw"
cp "$root/tests/fixtures/raw/heights5x5.r8" "$work/maps/mesa.r8"
cp "$root/tests/fixtures/raw/heights5x5.r32" "$work/maps/ridge.r32"
# Not a height map: left alone.
echo "notes" >"$work/maps/readme.txt"
count=$(find "$work/maps" -type f ! -name '*.txt' | wc -l)

# (a) The reference: the original form, one file at a time.
cp -r "$work/maps" "$work/original"
(
  cd "$work/original"
  rm readme.txt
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

# Hostile names: each converts to the right bytes, runs nothing, touches no
# other file; a name a build tool cannot hold is refused by name before any
# map is converted.
reference="$work/original/rock3Dc.dds"
converted_names=(
  'back`touch${IFS}PWNED`tick' 'dollar$(touch${IFS}PWNED)paren' 'dollar$HOME' 'dollar$$twice' "single'quote"
  'double"quote' 'amp&ersand' 'paren(thesis)' 'star*glob' 'question?mark' 'bracket[x]' 'bang!' 'brace{x}'
  'tilde~' 'equals=sign' 'comma,name' '-leading-dash' 'percent%sign' 'wall.v2'
)
make_only_names=('hash#name' 'less<more>' 'back\slash')      # CMake cannot name their outputs
cmake_only_names=('with space' 'tab	name' 'col:on' 'back`touch PWNED`tick')   # make's rules split at them
hostile_run() { # $1: folder of maps, $2: build tool, $3: where its outputs go (default: beside $1); runs it quietly
  local maps=$1 tool=$2 out=${3:-$1}
  if [ "$tool" = make ]; then
    make -f "$root/examples/Makefile" HEIGHT_MAP_DIR="$maps" OUT="$out-make" BUMPWELD="$bumpweld" -j4
  else
    cmake -G Ninja -S "$root/examples" -B "$out-cmake" -DHEIGHT_MAP_DIR="$maps" -DBUMPWELD="$bumpweld" &&
      cmake --build "$out-cmake" -j 4
  fi
}
for tool in make cmake; do
  maps="$work/hostile-$tool"
  mkdir "$maps"
  names=("${converted_names[@]}")
  if [ "$tool" = make ]; then names+=("${make_only_names[@]}"); else names+=("${cmake_only_names[@]}"); fi
  for name in "${names[@]}"; do cp "$root/samples/heightmap.png" "$maps/$name.png"; done
  (cd "$work" && hostile_run "$maps" "$tool") >"$work/hostile.log" 2>&1 || fail "$tool with hostile names: $(grep -v "^\$" "$work/hostile.log" | head -n 5)"
  [ ! -e "$work/PWNED" ] && [ ! -e "$maps/PWNED" ] || fail "$tool ran text from a file name"
  out="$maps-make"; [ "$tool" = make ] || out="$maps-cmake/normal-maps"
  for name in "${names[@]}"; do
    cmp -s "$reference" "$out/${name}3Dc.dds" || fail "$tool: \"$name.png\" was not converted right"
  done
  [ "$(find "$out" -maxdepth 1 -type f | wc -l)" -eq "${#names[@]}" ] || fail "$tool wrote other files: $(ls "$out")"

  # The names the other tool takes and this one cannot: refused by name, nothing converted.
  refused=("${cmake_only_names[@]}" 'semi;colon' 'pi|pe')
  [ "$tool" = make ] || refused=("${make_only_names[@]}" 'semi;colon' 'pi|pe')
  for name in "${refused[@]}"; do
    one="$work/refused-$tool"
    rm -rf "$one" "$one-make" "$one-cmake"
    mkdir "$one"
    cp "$root/samples/heightmap.png" "$one/$name.png"
    cp "$root/samples/heightmap.png" "$one/fine.png"
    if (cd "$work" && hostile_run "$one" "$tool") >"$work/refused.log" 2>&1; then
      fail "$tool took \"$name.png\""
    fi
    piece=${name%%[;]*}
    grep -qF -- "$piece" "$work/refused.log" || fail "$tool's refusal does not name \"$name.png\": $(cat "$work/refused.log")"
    [ -z "$(find "$work" -maxdepth 3 -name 'fine3Dc.dds')" ] || fail "$tool converted a map before refusing \"$name.png\""
  done
done

# Hostile folder names: the folder named is the one converted, never a
# folder beside it that the name matches as a pattern (each row's decoy,
# holding another map), or it is refused by name before anything runs.
converted_folders=(  # name|decoy
  'art[1]|art1' 'star*dir|starXdir' 'question?dir|questionXdir' 'bang[!x]|bangy' 'dollar$HOME|dollar'
  "single'quote|" 'double"quote|' 'hash#dir|' 'paren(dir)|' 'brace{x}|' 'back`touch${IFS}PWNED`tick|' '-dash|'
)
make_only_folders=('close]only')                # CMake lists pair '[' and ']'
cmake_only_folders=('with space' 'col:on' 'per%cent')   # make's rules split at them, or take '%' for the stem
for tool in make cmake; do
  rows=("${converted_folders[@]}")
  if [ "$tool" = make ]; then rows+=("${make_only_folders[@]/%/|}"); else rows+=("${cmake_only_folders[@]/%/|}"); fi
  for row in "${rows[@]}"; do
    name=${row%%|*} decoy=${row#*|} parent="$work/folders-$tool"
    rm -rf "$parent" && mkdir -p "$parent/$name"
    cp "$root/samples/heightmap.png" "$parent/$name/rock.png"
    if [ -n "$decoy" ]; then mkdir "$parent/$decoy" && cp "$root/samples/heightmap.png" "$parent/$decoy/decoy.png"; fi
    (cd "$parent" && hostile_run "$parent/$name" "$tool" "$parent/out") >"$work/folder.log" 2>&1 ||
      fail "$tool with the folder \"$name\": $(grep -v "^\$" "$work/folder.log" | head -n 5)"
    out="$parent/out-make"; [ "$tool" = make ] || out="$parent/out-cmake/normal-maps"
    [ "$(ls "$out")" = rock3Dc.dds ] || fail "$tool converted other than the folder \"$name\": $(ls "$out")"
    cmp -s "$reference" "$out/rock3Dc.dds" || fail "$tool: the folder \"$name\" was not converted right"
    [ ! -e "$parent/PWNED" ] || fail "$tool ran text from a folder name"
  done
  refused=("${cmake_only_folders[@]}" 'semi;colon')
  [ "$tool" = make ] || refused=("${make_only_folders[@]}" 'semi;colon')
  for name in "${refused[@]}"; do
    parent="$work/folders-$tool"
    rm -rf "$parent" && mkdir -p "$parent/$name"
    cp "$root/samples/heightmap.png" "$parent/$name/rock.png"
    if (cd "$parent" && hostile_run "$parent/$name" "$tool" "$parent/out") >"$work/folder.log" 2>&1; then
      fail "$tool took the folder \"$name\""
    fi
    grep -qF -- "${name%%;*}" "$work/folder.log" || fail "$tool's refusal does not name \"$name\": $(cat "$work/folder.log")"
    [ -z "$(find "$parent" -name 'rock3Dc.dds')" ] || fail "$tool converted a map before refusing \"$name\""
  done
done

[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files left in TMPDIR: $(ls -A "$TMPDIR")"
echo "examples: $count maps; CMake/Ninja and make outputs equal bumpweld <file>; rebuilds only what changed; hostile names of maps and folders converted or refused by name; no temporary files left"
