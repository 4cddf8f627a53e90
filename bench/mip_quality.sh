#!/usr/bin/env bash
# Mip-chain quality of the tool's two chains and NVIDIA Texture Tools'
# against the renormalised means of the full-precision level-0 normals
# (bench/mip_quality.cpp), at --strength 1 and 4, in one table: per level
# the mean tilt bias (negative: flatter than it should be), and the mean
# and 99th-percentile angle to the reference, in degrees.
#   bench/mip_quality.sh [--levels N] [photo map...]
#       generated 1024 x 1024 maps, then the photo maps (default: the Earth,
#       Moon and rock maps bench/photo_maps.sh makes, which it downloads
#       once, about 1.6 GB); levels 0 to N - 1 of each (default 5)
#   bench/mip_quality.sh --smoke
#       one small generated map, a few seconds (what CI may run)
# Then the check on the bumps map at --strength 4: --mips normalize has at
# most a quarter of box's mean tilt bias at levels 1 to 4, no larger a mean
# angle there, and box's level-0 blocks byte for byte. A failed check
# fails the run.
#
# Routes:
#   box, normalize    bumpweld --mips box / normalize.
#   nvtt-normal       nvcompress -normal -bc5 on the tool's own level-0 normal
#                     map (write_normal_map): the same surface as ours, so it
#                     is held to the same reference, level 0 included.
#   nvtt-tonormal     nvcompress -tonormal -bc5 on the heights. It derives
#                     level 0 with its own filter and scale (and has no
#                     strength: its rows stand under "own"), so it is held to
#                     the renormalised means of its own decoded level 0,
#                     whose row is zero by construction.
# nvcompress writes X first (an "A2XY" tag the DDS reader follows); on a
# slope rising to the right its -tonormal X leans toward the higher ground
# and its Y likewise toward higher rows, both against this tool's
# convention, so both are negated (a half turn about Z: no angle changes).
# -normal keeps the input's R as X and G as Y. -repeat wraps the edges, as
# the tool does by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
work="$build/bench-mip-quality"
photos="$build/bench-photos"

GENERATED_SIZE=1024
SMOKE_SIZE=128
STRENGTHS=(1 4)
CHECK_MAP=bumps
CHECK_STRENGTH=4
CHECK_LEVELS=(1 2 3 4)
TDC_HEADER_BYTES=128  # the tool's legacy DDS header, magic included

levels=5
smoke=false
maps=()
while (($#)); do
  case $1 in
    --smoke) smoke=true ;;
    --levels) levels=$2; shift ;;
    *) maps+=("$1") ;;
  esac
  shift
done

bash "$root/scripts/setup.sh"
bash "$root/scripts/install-packages.sh" libnvtt-bin
# Build messages go to standard error, so a broken build says why.
bash "$root/scripts/build.sh" release "$build" >&2
bin="$build/bin"

rm -rf "$work" && mkdir -p "$work/maps" "$work/out"
size=$GENERATED_SIZE
$smoke && size=$SMOKE_SIZE
"$bin/make_heightmaps" "$size" "$work/maps" .png >/dev/null
if $smoke; then
  find "$work/maps" -name '*.png' ! -name "$CHECK_MAP-*" -delete
elif ((${#maps[@]} == 0)); then
  [[ -f $photos/rock-2048.png ]] || bash "$root/bench/photo_maps.sh" "$photos" >&2
  maps=("$photos/earth-4096.png" "$photos/moon-4096x2048.png" "$photos/rock-2048.png")
fi
for map in "${maps[@]}"; do cp "$map" "$work/maps/"; done

# One job a map, strength and route, each writing its rows to its own file;
# the jobs run side by side and the table is put together in order.
jobs_file="$work/jobs"
: >"$jobs_file"
for map in "$work"/maps/*.png; do
  name=$(basename "$map" .png)
  for strength in "${STRENGTHS[@]}"; do
    for route in box normalize nvtt-normal; do
      echo "$map $name $strength $route" >>"$jobs_file"
    done
  done
  echo "$map $name own nvtt-tonormal" >>"$jobs_file"
done

run_job() {  # run_job <map> <name> <strength> <route>
  local map=$1 name=$2 strength=$3 route=$4
  local out="$work/out/$name-$strength-$route"
  local label
  label=$(printf '%-16s %-4s %-13s' "$name" "$strength" "$route")
  local measure=("$bin/mip_quality" --levels "$levels" --label "$label")
  case $route in
    box | normalize)
      "$bin/bumpweld" --quiet --strength "$strength" --mips "$route" -o "$out.dds" "$map" >/dev/null
      "${measure[@]}" --heights "$map" --strength "$strength" "$out.dds" ;;
    nvtt-normal)
      "$bin/write_normal_map" "$map" "$out-level0.png" "$strength"
      nvcompress -normal -bc5 -repeat "$out-level0.png" "$out.dds" >/dev/null 2>&1
      "${measure[@]}" --heights "$map" --strength "$strength" "$out.dds" ;;
    nvtt-tonormal)
      nvcompress -tonormal -bc5 -repeat "$map" "$out.dds" >/dev/null 2>&1
      "${measure[@]}" --own-level-zero --negate-x --negate-y "$out.dds" ;;
  esac >"$out.rows"
}
export -f run_job
export work bin levels
xargs -P "$(nproc)" -L 1 bash -c 'run_job "$@"' _ <"$jobs_file"

printf '%-16s %-4s %-13s %5s %11s %8s %8s %8s\n' map str route level size bias mean p99
while read -r _ name strength route; do
  cat "$work/out/$name-$strength-$route.rows"
done <"$jobs_file"

# The check, from the rows above and the two files' level-0 blocks.
check_name=$(basename "$(ls "$work"/maps/"$CHECK_MAP"-*.png)" .png)
rows() { cat "$work/out/$check_name-$CHECK_STRENGTH-$1.rows"; }
echo
echo "Check on $check_name at --strength $CHECK_STRENGTH, levels ${CHECK_LEVELS[*]} (normalize against box):"
failed=0
for level in "${CHECK_LEVELS[@]}"; do
  # Columns after the label: level, size, bias, mean, p99.
  box=$(rows box | awk -v l="$level" '$4 == l { print $6, $7 }')
  norm=$(rows normalize | awk -v l="$level" '$4 == l { print $6, $7 }')
  if [[ -z $box || -z $norm ]]; then
    echo "  level $level: missing (raise --levels)"; failed=1; continue
  fi
  read -r verdict line < <(awk -v b="$box" -v n="$norm" -v l="$level" 'BEGIN {
    split(b, B, " "); split(n, N, " ")
    ok = (N[1] < 0 ? -N[1] : N[1]) * 4 <= (B[1] < 0 ? -B[1] : B[1]) && N[2] <= B[2]
    printf "%s level %d: bias %.3f vs %.3f (ratio %.3f), mean %.3f vs %.3f\n",
      ok ? "ok" : "FAILED", l, N[1], B[1], (B[1] == 0 ? 0 : N[1] / B[1]), N[2], B[2] }')
  echo "  $line ($verdict)"
  [[ $verdict == ok ]] || failed=1
done
box_dds="$work/out/$check_name-$CHECK_STRENGTH-box.dds"
norm_dds="$work/out/$check_name-$CHECK_STRENGTH-normalize.dds"
side=${check_name##*-}
level0_bytes=$((((side + 3) / 4) * ((side + 3) / 4) * 16))
if cmp -s -n "$level0_bytes" <(tail -c +$((TDC_HEADER_BYTES + 1)) "$box_dds") \
  <(tail -c +$((TDC_HEADER_BYTES + 1)) "$norm_dds"); then
  echo "  level 0: the $level0_bytes bytes of blocks are the same (ok)"
else
  echo "  level 0: the blocks differ (FAILED)"; failed=1
fi
exit "$failed"
