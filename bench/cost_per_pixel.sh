#!/usr/bin/env bash
# Cost per pixel at every size, on the same content: cuts a height map into
# square tiles of 1024, 2048, ... up to the map's size, runs bumpweld on
# every tile and on a 64 x 64 corner, and prints for each size the wall
# time and the processor time (tool and compressor together) per
# megapixel, and the wall time per megapixel without the 64 x 64 run's
# time, which every run pays whatever its size.
#   bench/cost_per_pixel.sh [runs] [height map]
# By default: 5 runs of each tile of the Earth's 4096 half made by
# bench/photo_maps.sh, or of a generated 4096 x 4096 map where that is not
# there. A tile's time is the median of its runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
map=${2:-}
source "$root/bench/tiles-setup.sh" bench-tiles "$root/build-release/bench-photos/earth-4096.png" 4096 smooth
cp "$build/bin/bumpweld" "$build/bin/texconv.exe" "$work/"

# Debian's Pillow is installed for Debian's own Python.
/usr/bin/python3 - "$map" "$work" "$runs" <<'EOF'
import os, resource, statistics, subprocess, sys, time
from PIL import Image

Image.MAX_IMAGE_PIXELS = None
source, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
picture = Image.open(source).convert("RGB")
side = min(picture.width, picture.height)
picture = picture.crop((0, 0, side, side))

def tiles_of(size):
    names = []
    for y in range(0, side - size + 1, size):
        for x in range(0, side - size + 1, size):
            name = f"t{size}-{y // size}-{x // size}.png"
            picture.crop((x, y, x + size, y + size)).save(os.path.join(work, name))
            names.append(name)
    return names

def run(name):
    """Median wall time and processor time of a tile's runs."""
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(["./bumpweld", name], cwd=work, stdout=subprocess.DEVNULL, check=True)
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(walls), statistics.median(cpus)

sizes = []
size = 1024
while size <= side:
    sizes.append(size)
    size *= 2
tiles = {size: tiles_of(size) for size in sizes}
picture.crop((0, 0, 64, 64)).save(os.path.join(work, "corner-64.png"))
fixed, _ = run("corner-64.png")

print(f"{source}, {runs} runs a tile; a 64 x 64 run takes {fixed * 1000:.1f} ms")
print("| size | tiles | wall s/Mpx | processor s/Mpx | wall s/Mpx without the 64 x 64 run |")
print("|---|---|---|---|---|")
for size in sizes:
    times = [run(name) for name in tiles[size]]
    megapixels = len(times) * size * size / 1e6
    wall = sum(t[0] for t in times)
    cpu = sum(t[1] for t in times)
    net = wall - len(times) * fixed
    print(f"| {size} | {len(times)} | {wall / megapixels:.4f} | {cpu / megapixels:.4f} | {net / megapixels:.4f} |")
EOF
