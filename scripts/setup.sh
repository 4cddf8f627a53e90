#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; skips what is there.
# The fuzzing compiler (clang) is scripts/fuzz.sh's to install.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg-dev zlib1g-dev libsquish-dev libopenexr-dev libtiff-dev
  dpkg-dev file pkg-config
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
