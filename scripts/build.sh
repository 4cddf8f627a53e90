#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh <build-dir> [release|asan]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build"}
kind=${2:-release}

case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$sanitize" "-DCMAKE_C_FLAGS=$sanitize"
           "-DCMAKE_EXE_LINKER_FLAGS=$sanitize")
    ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
