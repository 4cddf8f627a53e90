#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
jobs=$(nproc)

for kind in release asan; do
  echo "=== $kind build ==="
  bash "$root/scripts/build.sh" "$root/build-$kind" "$kind"
  ctest --test-dir "$root/build-$kind" --output-on-failure -j "$jobs"
done
