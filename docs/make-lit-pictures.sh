#!/usr/bin/env bash
# Remakes docs/lit-direct3d.png and docs/lit-opengl.png: the sample height
# map converted with the default conventions and with --for opengl, each lit by bumpweld-preview --lit as it was written.
#   bash docs/make-lit-pictures.sh [build-release/bin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-release/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/samples/heightmap.png" .
"$bin/bumpweld" --quiet -o direct3d.dds heightmap.png
"$bin/bumpweld" --quiet --for opengl -o opengl.dds heightmap.png
"$bin/bumpweld-preview" --lit direct3d.dds lit-direct3d.png
"$bin/bumpweld-preview" --lit --y-up opengl.dds lit-opengl.png
cp lit-direct3d.png lit-opengl.png "$root/docs/"
