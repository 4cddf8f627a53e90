#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; skips what is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg-dev zlib1g-dev libsquish-dev
  clang libclang-rt-14-dev
  dpkg-dev file pkg-config
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
