#!/usr/bin/env bash
# Sets up, builds the tool and its compressor, and runs the tool on the
# sample height map that ships with the project. The result lands beside a
# copy of the sample in build-release/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=${1:-"$root/samples/heightmap.png"}
build="$root/build-release"

bash "$root/scripts/setup.sh"
# Only what the sample needs: the tests and benchmarks take most of a full build.
cmake -S "$root" --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target bumpweld texconv

work="$build/sample"
mkdir -p "$work"
cp "$sample" "$work/"
cd "$work"
"$build/bin/bumpweld" "$(basename "$sample")"
name=$(basename "$sample")
echo
echo "The normal map is $work/${name%.*}3Dc.dds"
ls -l "$work"
