#!/usr/bin/env bash
# Remakes docs/edges-*.png: a height map that does not tile (a slope rising
# right and down, with bumps), its normal map with wrapped edges (the
# default) and with --clamp, decoded by bumpweld-preview.
#   bash docs/make-edge-pictures.sh [build-release/bin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-release/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import math, struct, zlib
w = h = 160
rows = [[max(0, min(255, int(20 + 0.8 * x + 0.5 * y + 14 * math.sin(x * 0.16) * math.sin(y * 0.13)
                              + 30 * math.exp(-((x - 55) ** 2 + (y - 85) ** 2) / 260.0))))
         for x in range(w)] for y in range(h)]
# An 8-bit grey TGA, rows from the top (descriptor bit 5).
tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 3, 0, 0, 0, 0, 0, w, h, 8, 0x20)
open('slope.tga', 'wb').write(tga + bytes(v for row in rows for v in row))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\0' + bytes(row) for row in rows)
open('edges-height.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
                                     + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
PY
"$bin/bumpweld" --quiet -o wrap.dds slope.tga
"$bin/bumpweld" --quiet --clamp -o clamp.dds slope.tga
"$bin/bumpweld-preview" wrap.dds edges-wrap.png
"$bin/bumpweld-preview" clamp.dds edges-clamp.png
cp edges-height.png edges-wrap.png edges-clamp.png "$root/docs/"
