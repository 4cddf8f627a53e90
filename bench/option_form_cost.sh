#!/usr/bin/env bash
# Whether the option form's cost per pixel is flat: one map cut into tiles
# of 256, 512, 1024 and 2048, each size converted as one batch with
# `-j 2`, and maps of 4096 and 8192 on their own, printing the wall time
# per megapixel at every size and the ratio the option form is held to:
# 64 tiles of 256 x 256 against their 2048 x 2048 map, both with -j 2.
#   bench/option_form_cost.sh [runs] [height map of at least 8192 x 8192, or 8192 x 4096]
# By default the Earth mosaic that bench/photo_maps.sh makes, or a
# generated 8192 x 8192 map where that is not there. Times are medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
map=${2:-}
source "$root/bench/tiles-setup.sh" bench-option-form "$root/build-release/bench-photos/earth-8192x4096.png" 8192 fine-noise
# No compressor beside the tool: the option form needs none.
cp "$build/bin/bumpweld" "$work/"

/usr/bin/python3 - "$map" "$work" "$runs" <<'PYTHON'
import os, statistics, subprocess, sys, time
from PIL import Image

Image.MAX_IMAGE_PIXELS = None
source, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
picture = Image.open(source).convert("RGB")

def crop(size, x, y, name):
    picture.crop((x, y, x + size, y + size)).save(os.path.join(work, name))
    return name

# Every tile size covers the same 2048 x 2048 corner; the larger maps are
# their own corners of the picture (8192 x 4096 for a picture that high).
inputs = {}
for size in (256, 512, 1024, 2048):
    folder = f"tiles-{size}"
    os.makedirs(os.path.join(work, folder))
    inputs[size] = [crop(size, x, y, f"{folder}/{y // size}-{x // size}.png")
                    for y in range(0, 2048, size) for x in range(0, 2048, size)]
inputs[4096] = [crop(4096, 0, 0, "map-4096.png")]
big = picture.crop((0, 0, min(8192, picture.width), min(8192, picture.height)))
big.save(os.path.join(work, "map-8192.png"))
inputs[8192] = ["map-8192.png"]
pixels = {size: len(names) * size * size if size < 8192 else big.width * big.height
          for size, names in inputs.items()}

def wall(names):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(["./bumpweld", "-j", "2", "--quiet", "--output-dir", "out", "--", *names],
                       cwd=work, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

print(f"{source}, -j 2, the median of {runs} runs")
print("| size | files | wall s | wall s/Mpx |")
print("|---|---|---|---|")
seconds = {}
for size, names in inputs.items():
    seconds[size] = wall(names)
    print(f"| {size} | {len(names)} | {seconds[size]:.3f} | {seconds[size] / (pixels[size] / 1e6):.4f} |")
print(f"64 tiles of 256 against their 2048 map: {seconds[256] / seconds[2048]:.2f} x")
PYTHON
