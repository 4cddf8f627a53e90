#!/usr/bin/env bash
# Makes height maps from real photographs that Debian ships, for
# bench/compare_nvcompress.sh and the other benchmarks:
#   bench/photo_maps.sh [folder]      (default: build-release/bench-photos)
# Each map is written as an RGB PNG and as an uncompressed 32-bit DDS:
#   earth-8192x4096   a satellite mosaic of the whole Earth (FlightGear's globe texture)
#   earth-4096        its eastern half; earth-2048 and earth-1024, smaller cuts of that
#   moon-4096x2048    a photo mosaic of the Moon (Stellarium's)
#   rock-2048         a close photo of rock (a FlightGear terrain texture)
# The packages (about 1.6 GB) are downloaded into the folder, the pictures
# named above are taken out of them, and the packages are then removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/build-release/bench-photos}

bash "$root/scripts/install-packages.sh" python3-pil
mkdir -p "$folder/packages" "$folder/pictures"
cd "$folder"

take() {  # take <package> <path in the package> <name to keep it under>
  local package=$1 path=$2 name=$3
  [[ -f pictures/$name ]] && return
  local deb
  deb=$(ls packages/"${package}"_*.deb 2>/dev/null | head -n 1 || true)
  if [[ -z $deb ]]; then
    (cd packages && apt-get download -qq "$package")
    deb=$(ls packages/"${package}"_*.deb | head -n 1)
  fi
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O ".$path" >"pictures/$name.partial"
  mv "pictures/$name.partial" "pictures/$name"
}
take flightgear-data-base /usr/share/games/flightgear/Textures/Globe/globe_colors.jpg earth.jpg
take flightgear-data-base /usr/share/games/flightgear/Textures/Terrain/rock_alt.png rock.png
take stellarium-data /usr/share/stellarium/textures/moon_4k.jpg moon.jpg

# Debian's Pillow is installed for Debian's own Python.
/usr/bin/python3 - <<'EOF'
from PIL import Image

Image.MAX_IMAGE_PIXELS = None  # the Earth is 8192 x 4096

def write(picture, name):
    picture.convert("RGB").save(name + ".png")
    picture.convert("RGBA").save(name + ".dds")
    print(f"{name}: {picture.width} x {picture.height}")

earth = Image.open("pictures/earth.jpg")
write(earth, "earth-8192x4096")
write(earth.crop((4096, 0, 8192, 4096)), "earth-4096")
write(earth.crop((4096, 1024, 6144, 3072)), "earth-2048")
write(earth.crop((4608, 1536, 5632, 2560)), "earth-1024")
write(Image.open("pictures/moon.jpg"), "moon-4096x2048")
write(Image.open("pictures/rock.png"), "rock-2048")
EOF
rm -rf packages
