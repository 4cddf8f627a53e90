# Sourced: folders kept outside a clone and reused while what made them is
# the same. An entry <root>/<name> holds files/, the listing and checksums of
# what is in it, and, written last, `complete`, the description of what made
# it. It is made under a temporary name beside it and renamed into place
# whole, so a run that stops part-way leaves no entry; one whose marker does
# not say its description or whose files differ from its checksums is
# never used.

# True when ENTRY is whole and was made from DESCRIPTION.
cache_entry_usable() {
  local entry=$1 description=$2
  [[ -f $entry/complete && -s $entry/listing && -f $entry/checksums ]] || return 1
  [[ $(<"$entry/complete") == "$description" ]] || return 1
  [[ $(cd "$entry" && find files | LC_ALL=C sort) == "$(<"$entry/listing")" ]] || return 1
  (cd "$entry" && sha256sum --quiet --strict --check checksums) >/dev/null 2>&1
}

# The entry name for DESCRIPTION: short, and only letters and digits.
cache_entry_name() {
  printf '%s' "$1" | sha256sum | cut -c1-16
}

# Makes ROOT/<name of DESCRIPTION> unless a usable one is there, and prints
# its path. COMMAND runs with a new, empty folder STAGE as its last
# argument and the entry's final path in CACHE_ENTRY; it leaves what the
# entry is to hold in STAGE/files. When it fails, nothing is kept.
cache_entry_make() {
  local root=$1 description=$2 entry stage leftover
  shift 2
  entry=$root/$(cache_entry_name "$description")
  if cache_entry_usable "$entry" "$description"; then
    echo "$entry"
    return 0
  fi
  mkdir -p "$root"
  # Stages of runs that were stopped, and an entry that cannot be used.
  for leftover in "$root"/.stage-*; do
    [[ -d $leftover ]] && ! kill -0 "${leftover##*-}" 2>/dev/null && rm -rf "$leftover"
  done
  if [[ -e $entry ]]; then
    leftover=$root/.stage-unusable-$BASHPID
    mv -T "$entry" "$leftover" && rm -rf "$leftover"
  fi
  stage=$root/.stage-$(basename "$entry")-$BASHPID
  rm -rf "$stage"
  mkdir "$stage"
  if ! CACHE_ENTRY=$entry "$@" "$stage" >&2 || [[ ! -d $stage/files ]]; then
    rm -rf "$stage"
    return 1
  fi
  (cd "$stage" && find files | LC_ALL=C sort >listing &&
    find files -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum >checksums)
  printf '%s\n' "$description" >"$stage/complete"
  # Another run may have put the same entry in place meanwhile: then it stands.
  mv -T "$stage" "$entry" 2>/dev/null || rm -rf "$stage"
  cache_entry_usable "$entry" "$description" || return 1
  echo "$entry"
}
