#!/usr/bin/env bash
# Installs the release build the ways users do and checks the installed tool
# end to end, from another folder, through PATH:
#   1. cmake --install into a throw-away prefix;
#   2. the Debian package (cpack -G DEB): its fields and contents, and the
#      package unpacked into a throw-away root.
#   scripts/package-test.sh [--system]
# The compressor, texconv.exe, goes in the package's own libexec/bumpweld,
# never in bin, where another package may claim its name.
# --system also installs the package with dpkg -i, runs it from /usr/bin and
# removes it with dpkg -r (as root, on a machine where that is allowed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
system_install=false
[[ ${1:-} == --system ]] && system_install=true

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release >&2
build=$root/build-release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=$((failed + 1)); fi
}

# The sample converted by the build tree's tool: what every install must make.
mkdir -p "$work/reference"
cp "$root/samples/heightmap.png" "$work/reference/"
(cd "$work/reference" && "$build/bin/bumpweld" heightmap.png >/dev/null)

# Runs the installed tool from a folder of its own with only `bin` and the
# system's folders on PATH, and compares its output with the reference; the
# tool names the compressor in libexec/bumpweld beside `bin`. Both forms
# run it: the option form starts it in a private folder of its own.
runs_from_path() {  # runs_from_path <bin folder> <tag>
  local bin=$1 place=$work/run-$2
  local compressor
  compressor=$(dirname "$(realpath "$bin")")/libexec/bumpweld/texconv.exe
  mkdir -p "$place"
  cp "$root/samples/heightmap.png" "$place/"
  (cd "$place" && PATH="$bin:/usr/bin:/bin" bumpweld heightmap.png >/dev/null) &&
    cmp -s "$place/heightmap3Dc.dds" "$work/reference/heightmap3Dc.dds" &&
    (cd "$place" && PATH="$bin:/usr/bin:/bin" bumpweld --quiet --external-compressor -o options.dds heightmap.png) &&
    cmp -s "$place/options.dds" "$work/reference/heightmap3Dc.dds" &&
    same_lines "bumpweld $version"$'\n'"compressor: $compressor" "$(cd "$place" && PATH="$bin:/usr/bin:/bin" bumpweld --version)"
}
same_lines() {  # same_lines <expected> <actual>
  [[ $1 == "$2" ]] || { printf 'expected:\n%s\nfound:\n%s\n' "$1" "$2"; false; }
}
# The files the README links (its pictures), as paths beside it.
readme_links() {  # readme_links <README>
  grep -o '](\([^)#:]*\))' "$1" | sed 's/^](\(.*\))$/\1/' | sort -u
}
readme_links_hold() {  # readme_links_hold <installed README>
  local link missing=0
  while read -r link; do
    [[ -f "$(dirname "$1")/$link" ]] || { echo "$1 links $link, which is not there"; missing=1; }
  done < <(readme_links "$1")
  ((missing == 0))
}
man_page_names_version() { zcat "$1" | grep -q "^\.TH BUMPWELD 1 .*\"bumpweld $version\""; }

# --- cmake --install --------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
# The library's files (lib/, include/) are checked apart: the packages leave them out.
programs_installed=$(grep -v '^\./lib/\|^\./include/' <<<"$installed")
check "cmake --install: the programs, the compressor in libexec/bumpweld, the manual page, the README and its pictures" \
  same_lines "$({ printf '%s\n' ./bin/bumpweld ./bin/bumpweld-preview ./libexec/bumpweld/texconv.exe \
    ./share/doc/bumpweld/README.md ./share/man/man1/bumpweld.1.gz
    readme_links "$root/README.md" | sed 's|^|./share/doc/bumpweld/|'; } | sort)" "$programs_installed"
check "cmake --install: every link of the installed README holds" readme_links_hold "$prefix/share/doc/bumpweld/README.md"
installs_the_library() {
  local file
  for file in ./include/bumpweld/engine/Engine.h ./lib/libbumpweld_engine.a ./lib/cmake/Bumpweld/BumpweldConfig.cmake \
    ./lib/pkgconfig/bumpweld.pc; do
    grep -qxF "$file" <<<"$installed" || { echo "no $file"; return 1; }
  done
}
check "cmake --install: the library's headers, archives, CMake package and pkg-config file" installs_the_library
check "cmake --install: the manual page carries the version" man_page_names_version "$prefix/share/man/man1/bumpweld.1.gz"
man_page_is_clean() { [[ -z $(man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null) ]]; }
if command -v man >/dev/null; then
  check "cmake --install: the manual page reads without a warning" man_page_is_clean "$prefix/share/man/man1/bumpweld.1.gz"
fi
check "cmake --install: runs through PATH and writes the build's output" runs_from_path "$prefix/bin" prefix

# --- The Debian package -----------------------------------------------------
mkdir -p "$work/package"
(cd "$work/package" && cpack --config "$build/CPackConfig.cmake" -G DEB >cpack.log 2>&1) || cat "$work/package/cpack.log"
deb=$work/package/bumpweld_${version}_amd64.deb
check "cpack: bumpweld_${version}_amd64.deb is made" test -f "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
depends_on_its_libraries() {
  local depends library
  depends=$(field Depends)
  for library in libc6 libstdc++6 libgcc-s1 libpng16-16 libjpeg62-turbo libsquish0; do
    [[ $depends == *"$library"* ]] || { echo "Depends: $depends lacks $library"; return 1; }
  done
}
check "package: name, version and section" same_lines "bumpweld $version graphics" \
  "$(field Package) $(field Version) $(field Section)"
check "package: a description" test -n "$(field Description)"
check "package: dependencies worked out from the programs" depends_on_its_libraries
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
outside_usr() { grep -v '^\./usr/\|^\./$' <<<"$contents" || true; }
check "package: no file outside /usr" same_lines "" "$(outside_usr)"
check "package: the programs in /usr/bin" same_lines \
  "$(printf '%s\n' ./usr/bin/bumpweld ./usr/bin/bumpweld-preview)" \
  "$(grep '^\./usr/bin/.' <<<"$contents" | sort)"
check "package: the compressor in /usr/libexec/bumpweld, off PATH" same_lines \
  ./usr/libexec/bumpweld/texconv.exe "$(grep '^\./usr/libexec/.*[^/]$' <<<"$contents")"
check "package: the manual page" grep -qxF ./usr/share/man/man1/bumpweld.1.gz <<<"$contents"
dpkg-deb --extract "$deb" "$work/unpacked"
check "package, unpacked: every link of the installed README holds" readme_links_hold \
  "$work/unpacked/usr/share/doc/bumpweld/README.md"
check "package, unpacked: runs through PATH and writes the build's output" runs_from_path "$work/unpacked/usr/bin" unpacked

if $system_install; then
  dpkg -i "$deb" >/dev/null
  check "dpkg -i: bumpweld runs from /usr/bin" runs_from_path /usr/bin system
  check "dpkg -i: man finds the page" bash -c 'man -w bumpweld >/dev/null'
  dpkg -r bumpweld >/dev/null
  check "dpkg -r: nothing of the package is left" bash -c '! dpkg -s bumpweld >/dev/null 2>&1 && ! test -e /usr/bin/bumpweld && ! test -e /usr/libexec/bumpweld'
fi

if ((failed)); then
  echo "package: $failed checks failed"
  exit 1
fi
echo "package: all checks passed"
