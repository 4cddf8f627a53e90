#!/usr/bin/env bash
# Sets up, builds, and runs the tool on the sample height map that ships with
# the project. The result lands beside a copy of the sample in build-release/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=${1:-"$root/samples/heightmap.png"}

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release

work="$root/build-release/sample"
mkdir -p "$work"
cp "$sample" "$work/"
cd "$work"
"$root/build-release/bin/bumpweld" "$(basename "$sample")"
ls -l "$work"
