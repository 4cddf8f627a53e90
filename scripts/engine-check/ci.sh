#!/usr/bin/env bash
# What CI asks of a real engine: Godot 3, headless, lights a hill right from
# the --for godot and --for opengl files of the release build.
#   scripts/engine-check/ci.sh [build-dir]      (default: build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")

bash "$root/scripts/install-packages.sh" --no-install-recommends godot3 xvfb xauth libgl1-mesa-dri
[[ -x $build/bin/bumpweld ]] || bash "$root/scripts/build.sh" release "$build"
for destination in godot opengl; do
  echo "=== Godot 3: --for $destination ==="
  # A skip (77) is a failure here: the packages were just installed.
  bash "$root/scripts/engine-check/godot.sh" "$build/bin/bumpweld" --for "$destination"
done
