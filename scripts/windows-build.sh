#!/usr/bin/env bash
# Cross-builds the tool for 64-bit Windows with MinGW-w64:
#   scripts/windows-build.sh [build-dir]          (default: build-windows)
# Bumpweld.exe and texconv.exe land side by side in <build-dir>/bin, with the
# unit tests, each one self-contained executable.
#
# The libraries are built first with the same toolchain and linked
# statically: libpng, libjpeg-turbo and libsquish from Debian's source
# packages, GoogleTest from Debian's googletest sources, zlib taken from
# libz-mingw-w64-dev. They are kept outside the clone, in
#   ${BUMPWELD_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/bumpweld}/windows-deps/<key>
# (see scripts/cache-entry.sh), keyed by their versions, their recipes
# here, the toolchain file and the compiler's version, so a machine builds
# them once for every clone; <build-dir>/deps/prefix is a link to them. The
# sources unpacked under <build-dir>/deps/src are kept; delete them to move
# on to newer Debian releases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-windows}")
deps=$dir/deps
prefix=$deps/prefix
cache=${BUMPWELD_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/bumpweld}/windows-deps
source "$root/scripts/cache-entry.sh"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
compiler=x86_64-w64-mingw32-g++-posix
jobs=$(nproc)

bash "$root/scripts/install-packages.sh" --no-install-recommends \
  cmake ninja-build dpkg-dev nasm googletest \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
# .ci/run builds this beside its other steps, at a low priority so they keep
# the cores they use; only now, as other steps may wait for apt's lock.
[[ -z ${BUMPWELD_NICENESS:-} ]] || renice -n "$BUMPWELD_NICENESS" -p $$ >/dev/null

mkdir -p "$deps"/{build,src}

# Runs a command with its output in a log file, shown only when it fails.
logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "failed: $* (whole log: $log)" >&2
    return 1
  fi
}

# --- Debian source packages -------------------------------------------------
# apt runs here with a configuration of its own under deps/apt, holding
# deb-src entries for the Debian repositories the machine already uses, so
# the machine's sources stay as they are.
apt_dir=$deps/apt
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)"
)

refresh_source_lists() {
  mkdir -p "$apt_dir"/{sources.list.d,lists/partial,cache/archives/partial}
  # `apt-cache policy` names each repository with its URI and suite, followed
  # by a line with its origin.
  apt-cache policy | awk '
    $2 ~ /^[a-z]+:\/\// { uri = $2; split($3, suite, "/"); next }
    /^ +release / && uri != "" {
      if ($0 ~ /o=Debian,/)
        print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " uri " " suite[1] " main"
      uri = ""
    }' | sort -u >"$apt_dir/sources.list"
  if [[ ! -s $apt_dir/sources.list ]]; then
    echo "No Debian repository is configured for apt; cannot fetch source packages." >&2
    return 1
  fi
  logged "$apt_dir/update.log" apt-get "${apt_options[@]}" update
}

# Versions of a source package that the lists offer, newest first.
source_versions() {
  local versions=() version i j
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  for ((i = 0; i < ${#versions[@]}; i++)); do
    for ((j = i + 1; j < ${#versions[@]}; j++)); do
      if dpkg --compare-versions "${versions[j]}" gt "${versions[i]}"; then
        version=${versions[i]} versions[i]=${versions[j]} versions[j]=$version
      fi
    done
  done
  printf '%s\n' "${versions[@]}"
}

# The lists are brought up to date once a run, when a version is needed.
lists_refreshed=false
refresh_once() {
  $lists_refreshed && return 0
  refresh_source_lists
  lists_refreshed=true
}

unpacked() { [[ -f $deps/src/$1/version && -d $deps/src/$1/tree ]]; }

# The version of a source package to build: the one unpacked under
# deps/src, else the newest the lists offer (refresh_once first).
wanted_version() {
  if unpacked "$1"; then
    cat "$deps/src/$1/version"
  else
    source_versions "$1" | head -n 1
  fi
}

# Unpacks a source package into deps/src/<package>/tree, once: later runs
# keep what they find there. The newest version the mirror serves wins.
fetch_source() {
  local package=$1 home=$deps/src/$1 version tree
  unpacked "$package" && return 0
  refresh_once
  rm -rf "$home"
  for version in $(source_versions "$package"); do
    mkdir -p "$home/download"
    if (cd "$home/download" && logged ../fetch.log apt-get "${apt_options[@]}" source "$package=$version") 2>/dev/null; then
      tree=$(find "$home/download" -mindepth 1 -maxdepth 1 -type d)
      mv "$tree" "$home/tree"
      echo "$version" >"$home/version"
      return 0
    fi
    echo "$package $version could not be fetched; trying an older release" >&2
    rm -rf "$home/download"
  done
  echo "No release of the source package $package could be fetched (see $home/fetch.log)." >&2
  return 1
}

# --- Building the libraries -------------------------------------------------
# They install under the cache entry's files/prefix, through DESTDIR into
# its stage, so the paths written into them are those they are used from.
cross=(
  -G Ninja
  "-DCMAKE_TOOLCHAIN_FILE=$toolchain"
  -DCMAKE_BUILD_TYPE=Release
)
# The recipes take these and the prefix, which build_library adds.
library=("${cross[@]}")

recipe_libpng() {
  cmake -S "$1" -B "$2" "${library[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
}

recipe_libjpeg_turbo() {
  # The SIMD code needs nasm, as in Debian's own build; never fall back silently.
  cmake -S "$1" -B "$2" "${library[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
}

recipe_libsquish() {
  # The SSE2 code path, as in Debian's x86-64 build (its CMake file offers
  # it only outside Windows). The compressor encodes one block at a time,
  # so OpenMP is of no use to it.
  cmake -S "$1" -B "$2" "${library[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF \
    -DCMAKE_CXX_FLAGS="-DSQUISH_USE_SSE=2 -msse2"
}

recipe_googletest() {
  cmake -S "$1" -B "$2" "${library[@]}" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

packages=(libpng1.6 libjpeg-turbo libsquish)
declare -A versions
googletest_version=$(dpkg-query -W -f='${Version}' googletest)

# Everything the libraries' bytes depend on, one item a line.
describe_libraries() {
  local package
  for package in "${packages[@]}"; do echo "$package ${versions[$package]}"; done
  echo "googletest $googletest_version"
  echo "libz-mingw-w64-dev $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
  printf '%s\n' "${cross[@]}"
  declare -f recipe_libpng recipe_libjpeg_turbo recipe_libsquish recipe_googletest build_library
  cat "$toolchain"
  "$compiler" --version
  "${compiler%++-posix}cc-posix" --version
  nasm --version
}

# Builds one library and installs it into the stage. (Run as a cache
# entry's fill, where set -e does not hold: each step says if it failed.)
build_library() {
  local name=$1 version=$2 source=$3 stage=$4 recipe=recipe_${1//-/_} log=$deps/build/$1.log
  local library=("${library[@]}" "-DCMAKE_INSTALL_PREFIX=$CACHE_ENTRY/files/prefix")
  echo "Building $name $version for Windows"
  rm -rf "$deps/build/$name" &&
    logged "$log" "$recipe" "$source" "$deps/build/$name" &&
    logged "$log" cmake --build "$deps/build/$name" -j "$jobs" &&
    DESTDIR=$stage/destdir logged "$log" cmake --install "$deps/build/$name"
}

build_libraries() {
  local stage=$1 package
  for package in "${packages[@]}"; do
    build_library "${package%1.6}" "${versions[$package]}" "$deps/src/$package/tree" "$stage" || return 1
  done
  build_library googletest "$googletest_version" /usr/src/googletest "$stage" || return 1
  mkdir -p "$stage/files" && mv -T "$stage/destdir$CACHE_ENTRY/files/prefix" "$stage/files/prefix" &&
    rm -rf "$stage/destdir"
}

for package in "${packages[@]}"; do
  unpacked "$package" || refresh_once
  versions[$package]=$(wanted_version "$package")
done
# A release the lists offer may not be fetched, and an older one built in
# its place: the versions that were built are noted under the wanted ones.
wanted=$(describe_libraries)
fallback=$cache/fallbacks/$(cache_entry_name "$wanted")
if [[ -f $fallback ]]; then
  while read -r package version; do versions[$package]=$version; done <"$fallback"
fi
entry=$cache/$(cache_entry_name "$(describe_libraries)")
if cache_entry_usable "$entry" "$(describe_libraries)"; then
  echo "Libraries for Windows: cached in $entry"
else
  for package in "${packages[@]}"; do
    fetch_source "$package"
    versions[$package]=$(<"$deps/src/$package/version")
  done
  entry=$(cache_entry_make "$cache" "$(describe_libraries)" build_libraries)
  echo "Libraries for Windows: built into $entry"
  if [[ $(describe_libraries) != "$wanted" ]]; then
    mkdir -p "${fallback%/*}"
    for package in "${packages[@]}"; do echo "$package ${versions[$package]}"; done >"$fallback.$$"
    mv "$fallback.$$" "$fallback"
  fi
fi
# A folder from before the cache, or a link to another entry.
[[ -L $prefix || ! -e $prefix ]] || rm -rf "$prefix" "$deps/stamps"
ln -sfn "$entry/files/prefix" "$prefix"

# --- The tool ---------------------------------------------------------------
# The windows preset; ctest runs the cross-built tests through Wine, in a
# Wine prefix of this build (scripts/windows-test.sh sets it up).
bash "$root/scripts/build.sh" windows "$dir" "-DBUMPWELD_WINDOWS_DEPS=$prefix"
ls -l "$dir/bin/Bumpweld.exe" "$dir/bin/texconv.exe"

# The download for Windows users: Bumpweld.exe, texconv.exe beside it,
# bumpweld-preview.exe and the README, in one zip.
(cd "$dir" && cpack -G ZIP >/dev/null)
ls -l "$dir/Bumpweld-"*"-win64.zip"
