#!/usr/bin/env bash
# A float OpenEXR file against the 16-bit grey PNG of the same heights:
# writes a 4096 x 4096 map of heights v as both (v / 65535 in the EXR's Y
# channel, ZIP compressed, as the library writes by default), converts each
# with the release build's bumpweld `runs` times, and prints the median wall
# time of each and their ratio (the target: the EXR within 1.3 times the PNG).
#   bench/exr_png_speed.sh [runs] [build folder]
# Needs libopenexr-dev and libpng-dev, g++ and pkg-config.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
build=${2:-$root/build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/make.cpp" <<'CPP'
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <png.h>
#include <cmath>
#include <cstdio>
#include <vector>
int main()
{
    const int n = 4096;
    std::vector<uint16_t> wide(size_t(n) * n);
    std::vector<float> floats(wide.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const unsigned v = unsigned(32767.5 + 20000 * std::sin(x * 0.01) * std::cos(y * 0.013) +
                                        8000 * std::sin((x + y) * 0.002) + (x * 7 + y * 3) % 50);
            wide[size_t(y) * n + x] = uint16_t(v);
            floats[size_t(y) * n + x] = float(v / 65535.0);
        }
    FILE* file = std::fopen("heights.png", "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, n, n, 16, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
    png_write_info(png, info);
    png_set_swap(png);
    for (int y = 0; y < n; ++y) png_write_row(png, reinterpret_cast<png_bytep>(&wide[size_t(y) * n]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    Imf::Header header(n, n);
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    Imf::FrameBuffer frame;
    frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(floats.data()), 4, 4 * size_t(n)));
    Imf::OutputFile exr("heights.exr", header);
    exr.setFrameBuffer(frame);
    exr.writePixels(n);
}
CPP
g++ -std=c++17 -O2 -o "$work/make" "$work/make.cpp" $(pkg-config --cflags --libs OpenEXR libpng)
(cd "$work" && ./make)
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for kind in png exr; do
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$build/bin/bumpweld" -o "$work/out.dds" "$work/heights.$kind" >/dev/null
    echo $(( ($(date +%s%N) - start) / 1000000 ))
  done | median >"$work/$kind.time"
done
png=$(cat "$work/png.time") exr=$(cat "$work/exr.time")
awk -v png="$png" -v exr="$exr" 'BEGIN {printf "png %d ms, exr %d ms, exr / png %.2f\n", png, exr, exr / png}'
