#!/usr/bin/env bash
# Configures and builds one tree from a preset of CMakePresets.json:
#   scripts/build.sh <release|asan|fuzz|windows> [build-dir]
# The tree is build-<preset> unless a folder is named. Warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
dir=$(realpath -m "${2:-$root/build-$preset}")
shift $(($# < 2 ? $# : 2))

# Configure output is only the cache's summary; errors go to standard error.
cmake -S "$root" --preset "$preset" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
