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

# The archives are position-independent, so they link into a shared object
# (a plugin, a Python module) too.
cat >"$work/plugin.cpp" <<'CPP'
#include "engine/Engine.h"
extern "C" int plugin_convert(const unsigned char* data, unsigned long size, unsigned long* written)
{
    const EngineSettings settings;
    std::vector<Output> outputs = outputsInMemory(settings);
    const bool converted = bool(convertBytes({data, size, "plugin.png"}, outputs, settings));
    *written = converted ? outputs[0].bytes.size() : 0;
    return converted ? 0 : 1;
}
CPP
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++17 -O2 -shared -fPIC -o "$work/libplugin.so" "$work/plugin.cpp" $pkg_config_flags ||
  fail "the installed archives do not link into a shared object"
nm -D --defined-only "$work/libplugin.so" | grep -q ' plugin_convert$' || fail "the shared object lacks its entry point"
"$root/build-release/bin/bumpweld" --quiet -o "$work/sample.dds" -- "$root/samples/heightmap.png"
python3 - "$work/libplugin.so" "$root/samples/heightmap.png" "$(stat -c %s "$work/sample.dds")" <<'PY' ||
import ctypes, sys
plugin = ctypes.CDLL(sys.argv[1])
data = open(sys.argv[2], "rb").read()
written = ctypes.c_ulong()
status = plugin.plugin_convert(data, ctypes.c_ulong(len(data)), ctypes.byref(written))
sys.exit(0 if status == 0 and written.value == int(sys.argv[3]) else 1)
PY
  fail "the shared object, loaded into Python, did not convert the sample"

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
