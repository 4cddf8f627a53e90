#!/usr/bin/env bash
# Checks scripts/cache-entry.sh: an entry is made once and then reused; a
# failed, partial or damaged one is never used but made again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/cache-entry.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cache=$work/cache
fail() {
  echo "cache-entry-test: $*" >&2
  exit 1
}

# Fills a stage as a build would, counting its runs; fails when asked to.
fill() {
  echo run >>"$work/runs"
  [[ ${FILL_FAILS:-} ]] && return 1
  mkdir -p "$1/files/lib"
  echo "library for $CACHE_ENTRY" >"$1/files/lib/libx.a"
  ln -s libx.a "$1/files/lib/liby.a"
}
runs() { if [[ -f $work/runs ]]; then wc -l <"$work/runs"; else echo 0; fi; }
make_entry() { cache_entry_make "$cache" "${1:-zlib 1.2 gcc 12}" fill; }

# A failed build leaves nothing, not even its stage.
FILL_FAILS=1 make_entry >/dev/null && fail "a failed fill made an entry"
[[ -z $(ls -A "$cache") ]] || fail "a failed fill left $(ls -A "$cache")"

entry=$(make_entry)
[[ $(runs) == 2 && -f $entry/files/lib/libx.a ]] || fail "the first run did not fill the entry"
[[ $(<"$entry/files/lib/libx.a") == "library for $entry" ]] || fail "the fill was not told the entry's path"
[[ $(make_entry) == "$entry" && $(runs) == 2 ]] || fail "a whole entry was built again"
other=$(make_entry "zlib 1.3 gcc 12")
[[ $other != "$entry" && $(runs) == 3 ]] || fail "another description reused the entry"

# Each damage makes the entry unusable: it is made again, whole.
damages=(
  'rm complete'                          # stopped before its marker
  'echo "zlib 1.2 gcc 13" >complete'     # another description under the name
  'echo changed >files/lib/libx.a'       # a file changed
  'rm files/lib/libx.a'                  # a file gone
  'rm files/lib/liby.a'                  # a link gone
  'touch files/lib/extra.a'              # a file that was not made
  'truncate -s 0 checksums'              # its checksums lost
  'rm listing'
)
for damage in "${damages[@]}"; do
  (cd "$entry" && eval "$damage")
  before=$(runs)
  [[ $(make_entry) == "$entry" && $(runs) == $((before + 1)) ]] || fail "used after: $damage"
  cache_entry_usable "$entry" "zlib 1.2 gcc 12" || fail "not whole again after: $damage"
done

# The stage of a run that was stopped is cleared by the next one; that of a live run is left.
mkdir -p "$cache/.stage-x-999999999" "$cache/.stage-y-$$"
make_entry "zlib 1.4 gcc 12" >/dev/null
[[ ! -e $cache/.stage-x-999999999 && -d $cache/.stage-y-$$ ]] || fail "stages were not cleared right: $(ls -A "$cache")"
rmdir "$cache/.stage-y-$$"

# Runs at once: each gets the one whole entry.
for i in 1 2 3 4; do make_entry "zlib 1.5 gcc 12" >"$work/together-$i" & done
wait
for i in 1 2 3 4; do
  cache_entry_usable "$(<"$work/together-$i")" "zlib 1.5 gcc 12" || fail "a run beside others got no whole entry"
done
[[ -z $(find "$cache" -maxdepth 1 -name '.stage-*') ]] || fail "runs side by side left stages"
echo "cache entries: made once, reused, remade when partial or damaged"
