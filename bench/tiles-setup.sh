# Sourced by the scripts that cut one height map into tiles: sets up the
# machine, builds the release tree and makes the work folder new.
#   source bench/tiles-setup.sh <work folder name> <default map> <generated size> <generated kind>
# Leaves `build`, `work` and `map` set: the map given as the script's second
# argument, else the default map, else one generated into the work folder.
build="$root/build-release"
work="$build/$1"
map=${map:-$2}

bash "$root/scripts/setup.sh"
bash "$root/scripts/install-packages.sh" python3-pil
# Build messages go to standard error, so a broken build says why.
bash "$root/scripts/build.sh" release "$build" >&2

rm -rf "$work"
mkdir -p "$work"
if [[ ! -f $map ]]; then
  "$build/bin/make_heightmaps" "$3" "$work" .png >/dev/null
  map=$work/$4-$3.png
fi
