#!/usr/bin/env bash
# Which channel does each DDS reader show X in? Converts a valley (X of the
# normal runs from one sign to the other across the columns, Y stays level)
# with the tool, makes the header variants other tools write, decodes each with
# FFmpeg, Pillow, GIMP and nvdecompress, and prints a table: "X in red", "Y in
# red", "refused", "blank" (all zero), "flat" (nothing runs across the row) or
# "garbled" (with where X went, when it went somewhere else).
#   scripts/engine-check/readers.sh [--keep DIR] TOOL
# A reader that is not installed shows "-". Debian: ffmpeg python3-pil gimp libnvtt-bin.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
keep=
if [[ ${1:-} == --keep ]]; then keep=$2; shift 2; fi
if (($# != 1)); then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
tool=$1
# Pillow is in Debian's Python, which a python3 earlier on PATH may not see.
python=/usr/bin/python3
[[ -x $python ]] || python=python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_fixtures.py" "$work" || exit 2
"$tool" --quiet -o "$work/y-first.dds" "$work/valley.png" || exit 2
"$tool" --quiet --x-first -o "$work/x-first.dds" "$work/valley.png" || exit 2
# Each destination's own file, as --for writes it. The valley runs across
# the columns only, so +Y up or down shows nowhere.
destinations=(directx opengl blender)
for destination in "${destinations[@]}"; do
  "$tool" --quiet --for "$destination" -o "$work/for-$destination.dds" "$work/valley.png" || exit 2
done

# name: the tool's output it starts from, then the header change.
variants=(
  "legacy-Y-first y-first plain"
  "legacy-X-first x-first plain"
  "X-first+A2XY x-first a2xy"
  "X-first+DDPF_NORMAL x-first normal"
  "X-first-BC5U x-first bc5u"
  "DX10-BC5 x-first dx10"
  "--for-directx for-directx plain"
  "--for-opengl for-opengl plain"
  "--for-blender for-blender plain"
)

decode_ffmpeg() { ffmpeg -v error -y -i "$1" -frames:v 1 "$2"; }
decode_pillow() { "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$1" "$2"; }
decode_gimp() {
  timeout 120 gimp -i -d -f -b "(let* ((image (car (file-dds-load RUN-NONINTERACTIVE \"$1\" \"$1\" 0 1)))
      (layer (car (gimp-image-get-active-layer image))))
    (file-png-save-defaults RUN-NONINTERACTIVE image layer \"$2\" \"$2\"))" -b '(gimp-quit 0)'
}
decode_nvdecompress() {
  # It writes NAME.tga beside NAME.dds.
  cp "$1" "$work/nv.dds" && nvdecompress "$work/nv.dds" && "$python" -c \
    'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$work/nv.tga" "$2"
  rm -f "$work/nv.dds" "$work/nv.tga"
}
readers=(ffmpeg pillow gimp nvdecompress)
installed() {
  case $1 in
    pillow) "$python" -c 'import PIL' 2>/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

printf '| %-20s |' variant
for reader in "${readers[@]}"; do printf ' %-12s |' "$reader"; done
echo
for variant in "${variants[@]}"; do
  read -r name start kind <<<"$variant"
  python3 "$here/dds_variant.py" "$kind" "$work/$start.dds" "$work/$name.dds" || exit 2
  printf '| %-20s |' "$name"
  for reader in "${readers[@]}"; do
    if ! installed "$reader"; then
      cell=-
    elif ! "decode_$reader" "$work/$name.dds" "$work/$name.$reader.png" >"$work/$name.$reader.log" 2>&1 ||
      [[ ! -s $work/$name.$reader.png ]]; then
      cell=refused
    else
      cell=$("$python" "$here/channel_of_x.py" "$work/$name.$reader.png")
    fi
    printf ' %-12s |' "$cell"
  done
  echo
done
[[ -n $keep ]] && mkdir -p "$keep" && cp "$work"/* "$keep"/
exit 0
