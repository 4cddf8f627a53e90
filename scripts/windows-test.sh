#!/usr/bin/env bash
# Builds the Windows programs (scripts/windows-build.sh) and checks them under
# Wine, against the Linux build of the same sources:
#   scripts/windows-test.sh [--prepare] [build-dir]   (default: build-windows)
# --prepare only builds the programs, which needs nothing of the Linux build:
# .ci/run does that beside the other steps.
#
# - the unit tests, through ctest;
# - for every sample height map below, Bumpweld.exe with texconv.exe beside
#   it writes the same bytes and messages as the Linux build, and leaves no
#   temporary file behind;
# - with no texconv.exe to be found, it names the whole command line in
#   "Couldn't run", ends with -1 (255 to the shell) and leaves the
#   uncompressed TempChannelX.dds, the same bytes as on Linux, and nothing else;
# - four runs side by side in one folder each make the Linux output, and
#   leave no temporary file or lock behind;
# - an output name taken by a folder ends with -1 and "Couldn't write"; an
#   input named like a temporary file is refused before anything is written;
# - texconv.exe refuses a PNG file and leaves it untouched;
# - a folder called texconv.exe beside Bumpweld.exe does not hide the
#   compressor on PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prepare=false
[[ ${1:-} == --prepare ]] && prepare=true && shift
dir=$(realpath -m "${1:-$root/build-windows}")
linux=$root/build-release

# The height maps of the end-to-end runs, one a line.
samples=(
  "$root/samples/heightmap.dds"
  "$root/samples/heightmap.png"
  "$root/samples/heightmap.tga"
)

bash "$root/scripts/install-packages.sh" --no-install-recommends wine64
bash "$root/scripts/windows-build.sh" "$dir"
# Not the Wine prefix as well: at a low priority beside busy cores, wineboot
# took several times the 8 s it takes on its own.
$prepare && exit 0
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release "$linux"

# --- Wine -------------------------------------------------------------------
# A Wine prefix of this build, used without a display. Debian installs the
# 64-bit loader outside PATH unless the wine package adds its wrappers.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX=$dir/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY WINEPATH
mkdir -p "$WINEPREFIX"
# One Wine server serves every run below (unless one already serves this
# prefix) and is ended on the way out.
"$wineserver" --persistent 2>/dev/null || true
trap '"$wineserver" --kill 2>/dev/null || true' EXIT
# Start Wine's own background processes (services, desktop) now, away from
# any pipe: started by a test, they would hold its output open for as long
# as the server lives.
[[ -f $WINEPREFIX/system.reg ]] || echo "Creating the Wine prefix $WINEPREFIX"
"$wine" wineboot --init </dev/null >"$dir/wineboot.log" 2>&1

# --- Unit tests -------------------------------------------------------------
echo "=== unit tests under Wine ==="
# Wine now and then fails to start a test program at all (no output, a few
# milliseconds); a test that fails is run once more, so only a test that
# fails twice fails the run.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --repeat until-pass:2

# --- End to end -------------------------------------------------------------
echo "=== Bumpweld.exe and texconv.exe end to end under Wine ==="
passed=0 failed=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# Runs a program in a directory: run <directory> <log stem> <program> <args...>
# Standard output goes to <stem>.out with Windows line ends made Unix ones,
# standard error to <stem>.err; the exit status to <stem>.status.
run() {
  local where=$1 log=$2
  shift 2
  local status=0
  (cd "$where" && "$@") >"$log.raw" 2>"$log.err" || status=$?
  tr -d '\r' <"$log.raw" >"$log.out"
  echo "$status" >"$log.status"
}

status_is() {  # status_is <log stem> <status>; shows the run's messages when it differs
  local status
  status=$(<"$1.status")
  [[ $status == "$2" ]] && return
  echo "ended with $status; standard output:"
  cat "$1.out"
  echo "standard error:"
  cat "$1.err"
  false
}
only_files_are() {  # only_files_are <directory> <name...>
  local expected actual
  expected=$(printf '%s\n' "${@:2}" | sort)
  actual=$(ls -A "$1" | sort)
  [[ $actual == "$expected" ]] || { echo "in $1: found [$actual], expected [$expected]"; false; }
}

# Only Windows' own DLLs may be imported: everything else is linked in.
self_contained() {
  local dll
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'); do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll | bcrypt.dll) ;;
      *) echo "$1 needs $dll"; return 1 ;;
    esac
  done
}
check "Bumpweld.exe is self-contained" self_contained "$dir/bin/Bumpweld.exe"
check "texconv.exe is self-contained" self_contained "$dir/bin/texconv.exe"

work=$dir/end-to-end
rm -rf "$work"
for sample in "${samples[@]}"; do
  name=$(basename "$sample")
  output=${name%.*}3Dc.dds
  for side in linux windows; do
    mkdir -p "$work/$name/$side"
    cp "$sample" "$work/$name/$side/"
  done
  run "$work/$name/linux" "$work/$name/linux" "$linux/bin/bumpweld" "$name"
  run "$work/$name/windows" "$work/$name/windows" "$wine" "$dir/bin/Bumpweld.exe" "$name"

  check "$name: Linux run ends with 0" status_is "$work/$name/linux" 0
  check "$name: Windows run ends with 0" status_is "$work/$name/windows" 0
  check "$name: same output file as on Linux" cmp "$work/$name/linux/$output" "$work/$name/windows/$output"
  check "$name: same messages as on Linux" cmp "$work/$name/linux.out" "$work/$name/windows.out"
  check "$name: only the input and $output remain" only_files_are "$work/$name/windows" "$name" "$output"
done

# The compressor on its own, on an uncompressed DDS: the same DXT5 file.
mkdir -p "$work/texconv/linux" "$work/texconv/windows"
cp "$root/samples/heightmap.dds" "$work/texconv/linux/"
cp "$root/samples/heightmap.dds" "$work/texconv/windows/"
compress=(-f DXT5 -mf BOX -nologo heightmap.dds)
run "$work/texconv/linux" "$work/texconv/linux" "$linux/bin/texconv.exe" "${compress[@]}"
run "$work/texconv/windows" "$work/texconv/windows" "$wine" "$dir/bin/texconv.exe" "${compress[@]}"
check "texconv.exe ends with 0" status_is "$work/texconv/windows" 0
check "texconv.exe writes the same DXT5 file as on Linux" \
  cmp "$work/texconv/linux/heightmap.dds" "$work/texconv/windows/heightmap.dds"

# No compressor: each tool alone in a folder with the first sample, and no
# texconv.exe on the search path (Wine's PATH comes from its own registry).
name=$(basename "${samples[0]}")
lone=$work/no-compressor
mkdir -p "$lone/linux" "$lone/windows"
cp "${samples[0]}" "$lone/linux/"
cp "${samples[0]}" "$lone/windows/"
cp "$linux/bin/bumpweld" "$lone/linux/"
cp "$dir/bin/Bumpweld.exe" "$lone/windows/"
run "$lone/linux" "$lone/linux" env PATH=/usr/bin:/bin ./bumpweld "$name"
run "$lone/windows" "$lone/windows" "$wine" ./Bumpweld.exe "$name"

message='Couldn'\''t run "texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds"'
check "no compressor: Linux run ends with 255" status_is "$lone/linux" 255
check "no compressor: Windows run ends with -1, 255 to the shell" status_is "$lone/windows" 255
check "no compressor: the message names the whole command line" grep -qxF "$message" "$lone/windows.out"
check "no compressor: same messages as on Linux" cmp "$lone/linux.out" "$lone/windows.out"
check "no compressor: the uncompressed X file stays, as on Linux" \
  cmp "$lone/linux/TempChannelX.dds" "$lone/windows/TempChannelX.dds"
check "no compressor: nothing else is written" \
  only_files_are "$lone/windows" "$name" Bumpweld.exe TempChannelX.dds

# Four runs at once in one folder, of three kinds and two sizes.
side=$work/side-by-side
logs=$work/logs
mkdir -p "$side" "$logs"
cp "$dir/bin/Bumpweld.exe" "$dir/bin/texconv.exe" "$side/"
declare -A made_from=([a.dds]=heightmap.dds [b.png]=heightmap.png [c.tga]=heightmap.tga [d.png]=heightmap.png)
for input in "${!made_from[@]}"; do cp "$root/samples/${made_from[$input]}" "$side/$input"; done
pids=()
for input in "${!made_from[@]}"; do
  run "$side" "$logs/${input%.*}" "$wine" ./Bumpweld.exe "$input" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for input in "${!made_from[@]}"; do
  stem=${input%.*}
  sample=${made_from[$input]}
  check "side by side, $input: ends with 0" status_is "$logs/$stem" 0
  check "side by side, $input: the output of a run alone" \
    cmp "$work/$sample/linux/${sample%.*}3Dc.dds" "$side/${stem}3Dc.dds"
done
check "side by side: no temporary file or lock remains" only_files_are "$side" Bumpweld.exe texconv.exe \
  a.dds b.png c.tga d.png a3Dc.dds b3Dc.dds c3Dc.dds d3Dc.dds

# Options: a batch of files two at a time, with one missing, into a folder
# whose name has a space; an output named with -o. Each output equals the
# original form's, and the private folders leave nothing behind.
batch=$work/batch
mkdir -p "$batch"
for input in "${!made_from[@]}"; do cp "$root/samples/${made_from[$input]}" "$batch/$input"; done
# Wine takes the temporary folder from its registry, not from TEMP.
wintemp=
for candidate in "$WINEPREFIX"/drive_c/users/*/Temp "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp; do
  if [[ -d $candidate ]]; then wintemp=$candidate && break; fi
done
ours_in_temp() { ls -A "$wintemp" | grep '^bumpweld-' || true; }
before=$(ours_in_temp)
run "$batch" "$logs/batch" "$wine" "$dir/bin/Bumpweld.exe" -j 2 --output-dir "out dir" a.dds b.png missing.png c.tga d.png
check "batch with a missing file: ends with -1" status_is "$logs/batch" 255
check "batch with a missing file: names it in the summary" grep -qxF '  missing.png' "$logs/batch.out"
for input in "${!made_from[@]}"; do
  stem=${input%.*}
  sample=${made_from[$input]}
  check "batch, $input: the output of a run alone" \
    cmp "$work/$sample/linux/${sample%.*}3Dc.dds" "$batch/out dir/${stem}3Dc.dds"
done
run "$batch" "$logs/named" "$wine" "$dir/bin/Bumpweld.exe" --quiet -o "named 3Dc.dds" a.dds
check "-o: ends with 0, quietly" status_is "$logs/named" 0
check "-o: nothing printed" test ! -s "$logs/named.out"
check "-o: the output of a run alone" cmp "$work/heightmap.dds/linux/heightmap3Dc.dds" "$batch/named 3Dc.dds"
run "$batch" "$logs/external" "$wine" "$dir/bin/Bumpweld.exe" --quiet --external-compressor -o "external 3Dc.dds" a.dds
check "--external-compressor: ends with 0" status_is "$logs/external" 0
check "--external-compressor: the output of a run alone" \
  cmp "$work/heightmap.dds/linux/heightmap3Dc.dds" "$batch/external 3Dc.dds"
temp_left_as_before() { [[ -n $wintemp && $(ours_in_temp) == "$before" ]]; }
check "options: nothing left in the temporary folder" temp_left_as_before

# The zip users download: unpacked anywhere, it holds the programs and the
# README, and runs from there.
zip=$(ls "$dir"/Bumpweld-*-win64.zip)
unpacked=$work/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
top=$(ls "$unpacked")
zip_holds_the_programs() {
  only_files_are "$unpacked/$top" Bumpweld.exe texconv.exe bumpweld-preview.exe README.md docs samples
}
check "zip: Bumpweld.exe, texconv.exe, bumpweld-preview.exe, the README and its pictures" zip_holds_the_programs
readme_links_hold() {
  local picture missing=0
  while read -r picture; do
    [[ -f "$unpacked/$top/$picture" ]] || { echo "the README shows $picture, which the zip lacks"; missing=1; }
  done < <(grep -o '!\[[^]]*\]([^)]*)' "$unpacked/$top/README.md" | sed 's/.*(\(.*\))/\1/')
  return "$missing"
}
check "zip: every picture the README shows is there" readme_links_hold
mkdir -p "$unpacked/run"
cp "$root/samples/heightmap.png" "$unpacked/run/"
run "$unpacked/run" "$logs/zip" "$wine" "$unpacked/$top/Bumpweld.exe" heightmap.png
check "zip: the unpacked tool ends with 0" status_is "$logs/zip" 0
check "zip: the unpacked tool makes the Linux output" \
  cmp "$work/heightmap.png/linux/heightmap3Dc.dds" "$unpacked/run/heightmap3Dc.dds"
run "$unpacked/run" "$logs/zip-version" "$wine" "$unpacked/$top/Bumpweld.exe" --version
zip_version=${top#Bumpweld-}
zip_version=${zip_version%-win64}
check "zip: --version names the version of the zip" grep -qxF "bumpweld $zip_version" "$logs/zip-version.out"

# Files the run must not write: a folder at the output name, an input named
# like a temporary file.
guard=$work/guarded
mkdir -p "$guard/heightmap3Dc.dds"
cp "$dir/bin/Bumpweld.exe" "$dir/bin/texconv.exe" "$guard/"
cp "$root/samples/heightmap.dds" "$guard/"
run "$guard" "$logs/folder" "$wine" ./Bumpweld.exe heightmap.dds
check "output name taken by a folder: ends with -1" status_is "$logs/folder" 255
check "output name taken by a folder: says so" grep -qxF 'Couldn'\''t write "heightmap3Dc.dds"' "$logs/folder.out"
cp "$root/samples/heightmap.dds" "$guard/TempChannelX.dds"
run "$guard" "$logs/temporary" "$wine" ./Bumpweld.exe TempChannelX.dds
check "input named like a temporary file: ends with -1" status_is "$logs/temporary" 255
check "input named like a temporary file: left as it was" cmp "$root/samples/heightmap.dds" "$guard/TempChannelX.dds"
check "nothing else is written" only_files_are "$guard" Bumpweld.exe texconv.exe heightmap.dds heightmap3Dc.dds \
  TempChannelX.dds

# The compressor takes DDS files only, by content.
cp "$root/samples/heightmap.png" "$guard/picture.png"
run "$guard" "$logs/png" "$wine" ./texconv.exe -f DXT5 -nologo picture.png
check "texconv.exe refuses a PNG file" status_is "$logs/png" 1
check "texconv.exe leaves the PNG file untouched" cmp "$root/samples/heightmap.png" "$guard/picture.png"

# A folder called texconv.exe beside the tool; the compressor on PATH.
search=$work/search
mkdir -p "$search/tool/texconv.exe" "$search/path"
cp "$dir/bin/Bumpweld.exe" "$search/tool/"
cp "$dir/bin/texconv.exe" "$search/path/"
cp "$root/samples/heightmap.dds" "$search/"
run "$search" "$logs/search" env WINEPATH="$("$wine" winepath -w "$search/path" 2>/dev/null | tr -d '\r')" \
  "$wine" tool/Bumpweld.exe heightmap.dds
check "a folder called texconv.exe does not hide the one on PATH" status_is "$logs/search" 0
check "the compressor on PATH makes the Linux output" \
  cmp "$work/heightmap.dds/linux/heightmap3Dc.dds" "$search/heightmap3Dc.dds"

echo "Wine: $passed passed, $failed failed"
((failed == 0))
