#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer (presets release and asan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"

for preset in release asan; do
  echo "=== $preset build ==="
  bash "$root/scripts/build.sh" "$preset"
  (cd "$root" && ctest --preset "$preset" -j "$(nproc)")
done
