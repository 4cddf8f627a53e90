#!/usr/bin/env bash
# Does Godot 3 light our normal map right? Converts a round hill with the tool
# and the options given, puts the DDS as the normal texture of a plane lit
# from the upper left, renders it with Mesa's software GL under Xvfb and checks
# that the hill's left and top flanks are the bright ones.
#   scripts/engine-check/godot.sh [--driver GLES3|GLES2] [--header KIND] [--keep DIR] TOOL [TOOL OPTION...]
# --header KIND retags the tool's DDS first (plain, a2xy, normal, a2xy-normal,
# bc5u, dx10; see dds_variant.py), to try a header the tool does not write.
# Exit: 0 lit right, 1 lit wrong (or Godot refused the file), 2 usage or
# conversion failure, 77 skipped (godot3, xvfb-run or python3 missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=GLES3
header=plain
keep=
while (($#)); do
  case $1 in
    --driver) driver=$2; shift 2 ;;
    --header) header=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
if (($# < 1)); then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
tool=$1
shift

for program in godot3 xvfb-run python3; do
  if ! command -v "$program" >/dev/null; then
    echo "godot.sh: skipped: $program is not installed (Debian: godot3 xvfb xauth libgl1-mesa-dri)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_fixtures.py" "$work" || exit 2
if ! "$tool" --quiet "$@" -o "$work/tool.dds" "$work/hill.png"; then
  echo "godot.sh: the tool failed" >&2
  exit 2
fi
python3 "$here/dds_variant.py" "$header" "$work/tool.dds" "$work/hill.dds" || exit 2

# Software GL, so the result is the same on any machine; no sound card needed.
export LIBGL_ALWAYS_SOFTWARE=1
export LANG=C.UTF-8
xvfb-run -a -s "-screen 0 640x480x24" \
  godot3 --video-driver "$driver" --audio-driver Dummy --resolution 256x256 \
  --path "$here/godot3-project" -s render.gd -- "$work/hill.dds" "$work/render.png" \
  >"$work/godot.log" 2>&1
status=$?
if ((status != 0)) || [[ ! -s $work/render.png ]]; then
  echo "godot.sh: Godot did not render (exit $status):" >&2
  grep -E 'ERROR|render.gd' "$work/godot.log" | grep -v locale | head -3 >&2
  [[ -n $keep ]] && mkdir -p "$keep" && cp "$work"/* "$keep"/
  exit 1
fi
grep -E '^render.gd' "$work/godot.log"
python3 "$here/flanks.py" "$work/render.png" --marker
result=$?
[[ -n $keep ]] && mkdir -p "$keep" && cp "$work"/* "$keep"/
exit $result
