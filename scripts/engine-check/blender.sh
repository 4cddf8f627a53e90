#!/usr/bin/env bash
# Does Blender light our normal map right? Converts a round hill with the tool
# and the options given, puts the DDS through Image Texture (Non-Color) ->
# Normal Map (tangent space) -> Principled BSDF on a plane lit by a sun from the
# upper left, renders it from above and checks that the hill's left and top
# flanks are the bright ones. Blender is too large for CI: run it by hand.
#   scripts/engine-check/blender.sh [--engine cycles|eevee|both] [--header KIND] [--keep DIR] TOOL [TOOL OPTION...]
# --header KIND retags the tool's DDS first (plain, a2xy, normal, a2xy-normal,
# bc5u, dx10; see dds_variant.py). EEVEE needs no display: Blender falls back to
# surfaceless EGL (Mesa); about 15 s a render on two cores, Cycles about 3 s.
# Exit: 0 lit right in every engine asked, 1 lit wrong somewhere, 2 usage or
# conversion failure, 77 skipped (blender or python3 missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
engines=(CYCLES BLENDER_EEVEE)
header=plain
keep=
while (($#)); do
  case $1 in
    --engine)
      case $2 in
        cycles) engines=(CYCLES) ;;
        eevee) engines=(BLENDER_EEVEE) ;;
        both) engines=(CYCLES BLENDER_EEVEE) ;;
        *) echo "blender.sh: --engine cycles, eevee or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --header) header=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
if (($# < 1)); then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
tool=$1
shift

for program in blender python3; do
  if ! command -v "$program" >/dev/null; then
    echo "blender.sh: skipped: $program is not installed (Debian: blender)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_fixtures.py" "$work" || exit 2
if ! "$tool" --quiet "$@" -o "$work/tool.dds" "$work/hill.png"; then
  echo "blender.sh: the tool failed" >&2
  exit 2
fi
python3 "$here/dds_variant.py" "$header" "$work/tool.dds" "$work/hill.dds" || exit 2

result=0
for engine in "${engines[@]}"; do
  if ! blender -b --factory-startup -P "$here/blender_render.py" -- \
      "$work/hill.dds" "$work/$engine.png" "$engine" >"$work/$engine.log" 2>&1 ||
    [[ ! -s $work/$engine.png ]]; then
    echo "blender.sh: $engine did not render:" >&2
    grep -iE 'error|blender_render' "$work/$engine.log" | grep -v EGL | head -3 >&2
    result=1
    continue
  fi
  echo -n "$engine: "
  python3 "$here/flanks.py" "$work/$engine.png" --marker || result=1
done
[[ -n $keep ]] && mkdir -p "$keep" && cp "$work"/* "$keep"/
exit $result
