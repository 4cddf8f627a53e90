#!/usr/bin/env bash
# Cross-builds the tool for 64-bit Windows with MinGW-w64:
#   scripts/windows-build.sh [build-dir]          (default: build-windows)
# Bumpweld.exe and texconv.exe land side by side in <build-dir>/bin, with the
# unit tests, each one self-contained executable.
#
# The libraries are built first with the same toolchain and linked
# statically: libpng, libjpeg-turbo and libsquish from Debian's source
# packages, GoogleTest from Debian's googletest sources, zlib taken from
# libz-mingw-w64-dev. They live in <build-dir>/deps and are built again only
# when their recipe here, the toolchain or the compiler changes; delete
# <build-dir>/deps to move on to newer Debian releases of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-windows}")
deps=$dir/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
compiler=x86_64-w64-mingw32-g++-posix
jobs=$(nproc)

bash "$root/scripts/install-packages.sh" --no-install-recommends \
  cmake ninja-build dpkg-dev nasm googletest \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
# .ci/run builds this beside its other steps, at a low priority so they keep
# the cores they use; only now, as other steps may wait for apt's lock.
[[ -z ${BUMPWELD_NICENESS:-} ]] || renice -n "$BUMPWELD_NICENESS" -p $$ >/dev/null

mkdir -p "$deps"/{build,src,stamps} "$prefix"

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

# Unpacks a source package into deps/src/<package>/tree, once: later runs
# keep what they find there. The newest version the mirror serves wins; the
# lists are brought up to date once a run, when something is fetched.
lists_refreshed=false
fetch_source() {
  local package=$1 home=$deps/src/$1 version tree
  [[ -f $home/version && -d $home/tree ]] && return 0
  if ! $lists_refreshed; then
    refresh_source_lists
    lists_refreshed=true
  fi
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

# --- Building one library ---------------------------------------------------
cross=(
  -G Ninja
  "-DCMAKE_TOOLCHAIN_FILE=$toolchain"
  "-DBUMPWELD_WINDOWS_DEPS=$prefix"
  -DCMAKE_BUILD_TYPE=Release
)
library=("${cross[@]}" "-DCMAKE_INSTALL_PREFIX=$prefix")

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

# Builds and installs one library into the prefix unless the prefix already
# holds this version made by this recipe, toolchain and compiler.
build_library() {
  local name=$1 version=$2 source=$3 recipe=recipe_${1//-/_}
  local stamp=$deps/stamps/$name key
  key="$version $({ declare -f "$recipe"; cat "$toolchain"; "$compiler" --version; } | sha256sum | cut -c1-16)"
  if [[ -f $stamp && $(<"$stamp") == "$key" ]]; then
    echo "$name $version for Windows: cached"
    return 0
  fi
  echo "Building $name $version for Windows"
  rm -rf "$stamp" "$deps/build/$name"
  logged "$deps/build/$name.log" "$recipe" "$source" "$deps/build/$name"
  logged "$deps/build/$name.log" cmake --build "$deps/build/$name" -j "$jobs"
  logged "$deps/build/$name.log" cmake --install "$deps/build/$name"
  echo "$key" >"$stamp"
}

for package in libpng1.6 libjpeg-turbo libsquish; do
  fetch_source "$package"
  build_library "${package%1.6}" "$(<"$deps/src/$package/version")" "$deps/src/$package/tree"
done
build_library googletest "$(dpkg-query -W -f='${Version}' googletest)" /usr/src/googletest

# --- The tool ---------------------------------------------------------------
# The windows preset; ctest runs the cross-built tests through Wine, in a
# Wine prefix of this build (scripts/windows-test.sh sets it up).
bash "$root/scripts/build.sh" windows "$dir" "-DBUMPWELD_WINDOWS_DEPS=$prefix"
ls -l "$dir/bin/Bumpweld.exe" "$dir/bin/texconv.exe"

# The download for Windows users: Bumpweld.exe, texconv.exe beside it,
# bumpweld-preview.exe and the README, in one zip.
(cd "$dir" && cpack -G ZIP >/dev/null)
ls -l "$dir/Bumpweld-"*"-win64.zip"
