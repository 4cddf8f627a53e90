#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs them.
#   scripts/fuzz.sh build                 only builds them (the other modes build
#                                         first too, which then finds nothing to do)
#   scripts/fuzz.sh smoke [secs]          each harness for 20 s (or secs), seeded, as
#                                         many at once as there are cores (what CI runs)
#   scripts/fuzz.sh campaign [secs] [runs]
#                                         every harness until it has run `runs` inputs
#                                         (default 1000000) or for `secs` (default 1800)
#   scripts/fuzz.sh run NAME [secs] [runs]  one harness
#   scripts/fuzz.sh setup                 only install what the harnesses need
# Campaigns run the harnesses one after the other. A finding stops the run with a failure
# and is copied into fuzz/regressions/<harness>/, where the normal test run
# replays it. Each harness keeps what it learnt in build-fuzz/corpus/<harness>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-smoke}
build="$root/build-fuzz"
corpus_root="$root/../shared/corpus"

bash "$root/scripts/setup.sh"
# The harnesses alone need clang and its fuzzing and sanitizer runtimes.
bash "$root/scripts/install-packages.sh" clang libclang-rt-14-dev
[[ $mode == setup ]] && exit 0

# The configuration names its harnesses (fuzz/CMakeLists.txt); only they are
# built, as nothing else in this tree is run.
cmake -S "$root" --preset fuzz -B "$build" >/dev/null
mapfile -t harnesses <"$build/fuzz-harnesses.txt"
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]}"
[[ $mode == build ]] && exit 0

# Largest input a harness is given. The readers get files big enough for
# every header and chunk layout; the compressor encodes every block it is
# given, so its files stay small enough to run thousands a second.
max_len() {
  case $1 in
    fuzz_compressor) echo 2048 ;;
    fuzz_load_*) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

# Seeds: the public corpus files of the harness's format (the load harnesses
# get one option byte in front, 0x05: R, G, B order, levels built), and the
# saved regressions.
seed() {
  local name=$1 dir="$build/corpus/$1" format
  mkdir -p "$dir"
  case $name in
    fuzz_load_jpg) format=jpeg ;;
    fuzz_load_*) format=${name#fuzz_load_} ;;
    fuzz_compressor) format=dds ;;
    *) format= ;;
  esac
  if [[ -n $format && -f "$corpus_root/INDEX.tsv" ]]; then
    awk -F'\t' -v f="$format" 'NR > 1 && $2 == f { print $1 }' "$corpus_root/INDEX.tsv" |
      while read -r path; do
        local target="$dir/seed-$(echo "$path" | md5sum | cut -c1-16)"
        [[ -f $target ]] && continue
        if [[ $name == fuzz_load_* ]]; then
          { printf '\x05'; cat "$corpus_root/$path"; } > "$target"
        else
          cp "$corpus_root/$path" "$target"
        fi
      done
  fi
  # No public corpus holds KTX2 or headerless height files, and the DDS
  # fixtures add kinds the corpus lacks (two- and three-channel floats): the
  # readers' fixtures seed their harnesses.
  local -a fixtures=()
  case $name in
    fuzz_load_ktx2 | fuzz_load_r8 | fuzz_load_r16 | fuzz_load_r32) fixtures=("$root"/tests/fixtures/*/*."$format") ;;
    fuzz_load_dds) fixtures=("$root"/tests/fixtures/dds-kinds/*.dds) ;;
  esac
  for path in "${fixtures[@]}"; do
    [[ -f $path ]] && { printf '\x05'; cat "$path"; } > "$dir/seed-$(basename "$path")"
  done
  [[ -d "$root/fuzz/regressions/$name" ]] && find "$root/fuzz/regressions/$name" -type f -exec cp {} "$dir/" \;
  return 0
}

run() {
  local name=$1 seconds=$2 runs=${3:--1} findings="$build/findings/$1"
  seed "$name"
  rm -rf "$findings"
  mkdir -p "$findings"
  echo "=== $name: up to ${seconds}s$([[ $runs -gt 0 ]] && echo " or $runs runs")"
  local started=$SECONDS
  if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1 \
       UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "$build/bin/$name" -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
         -timeout=10 -max_len="$(max_len "$name")" -artifact_prefix="$findings/" -print_final_stats=1 \
         "$build/corpus/$name" 2>"$build/$name.log"; then
    tail -60 "$build/$name.log"
    mkdir -p "$root/fuzz/regressions/$name"
    cp "$findings"/* "$root/fuzz/regressions/$name/" 2>/dev/null || true
    echo "FINDING in $name (input saved under fuzz/regressions/$name)" >&2
    return 1
  fi
  local executed
  executed=$(grep -oP 'stat::number_of_executed_units:\s*\K\d+' "$build/$name.log" || echo "?")
  echo "$name: $executed inputs in $((SECONDS - started)) s, no findings;" \
    "$(grep -oP 'stat::peak_rss_mb:\s*\K\d+' "$build/$name.log" || echo "?") MB peak"
}

case "$mode" in
  smoke)
    # Each harness's report is printed when it ends; any finding fails the run.
    pending=("${harnesses[@]}") running=() failures=0
    while ((${#pending[@]} + ${#running[@]} > 0)); do
      while ((${#running[@]} < $(nproc) && ${#pending[@]} > 0)); do
        run "${pending[0]}" "${2:-20}" >"$build/${pending[0]}.report" 2>&1 &
        running+=("$!:${pending[0]}")
        pending=("${pending[@]:1}")
      done
      sleep 1
      still=()
      for job in "${running[@]}"; do
        if kill -0 "${job%%:*}" 2>/dev/null; then
          still+=("$job")
        else
          wait "${job%%:*}" || failures=$((failures + 1))
          cat "$build/${job#*:}.report"
        fi
      done
      running=("${still[@]}")
    done
    ((failures == 0))
    ;;
  campaign) for h in "${harnesses[@]}"; do run "$h" "${2:-1800}" "${3:-1000000}"; done ;;
  run) run "$2" "${3:-60}" "${4:--1}" ;;
  *) echo "usage: $0 build | smoke | campaign [seconds] [runs] | run NAME [seconds] [runs] | setup" >&2; exit 2 ;;
esac
