#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each for a bounded time.
#
#   tools/fuzz.sh            30 s per target
#   tools/fuzz.sh 300        five minutes per target
#   tools/fuzz.sh --fixed    a fixed seed and a fixed number of runs per
#                            target (15 to 40 s each here): the same inputs
#                            on every run, as CI needs. A fault found by a
#                            timed run goes into the corpus, which the
#                            fixed run then replays first.
#
# Seeds: the inputs that once found a fault (fuzz/corpus/<target>/, also run
# as unit tests), small hand-made ones (fuzz/seeds/<target>/) and, for the
# model import, the generated models of build/ when it has been built. New
# inputs that reach new code collect in build-fuzz/corpus/<target>/. A fault
# ends the script with exit code 1; its input is printed in the log (base64
# and a hex dump) and saved as build-fuzz/faults/<target>-crash-<sha1>: put
# it into fuzz/corpus/<target>/ with the mend.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds=30
fixed=0
if [ "${1:-}" = --fixed ]; then fixed=1; else seconds="${1:-30}"; fi
tools/install-deps.sh

# A build folder made earlier with another compiler keeps it: start afresh.
if [ -f build-fuzz/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-fuzz/CMakeCache.txt; then
  rm -rf build-fuzz
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_FUZZ=ON \
  -DBUILD_TESTING=OFF -DQUILLMERE_BUILD_BENCH=OFF -DQUILLMERE_WERROR="${QUILLMERE_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target quillmere_fuzzers

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
# Assimp 5.2 leaks the meshes it has made when an import fails half way
# (a DeadlyImportError thrown past them); that is not ours to mend.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p build-fuzz/faults
status=0
for target in modelImport commandLine dataFolders records replayReader settingsFile; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  dirs=("$work")
  for d in "fuzz/corpus/$target" "fuzz/seeds/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  extra=()
  if [ "$target" = modelImport ]; then
    extra=(-dict=fuzz/obj.dict -max_len=65536)
    for built in build build-asan; do if [ -d "$built/resources" ]; then dirs+=("$built/resources"); fi; done
  fi
  if [ "$fixed" = 1 ]; then
    # Runs that take 15 to 40 s each on a two-core CI machine.
    case "$target" in
      modelImport) runs=600 ;;
      commandLine) runs=200000 ;;
      dataFolders) runs=10000 ;;
      replayReader) runs=300000 ;;
      settingsFile) runs=200000 ;;
      *) runs=15000 ;;
    esac
    bound=(-seed=1 -runs="$runs")
    echo "fuzz: $target for $runs runs from seed 1"
  else
    bound=(-max_total_time="$seconds")
    echo "fuzz: $target for $seconds s"
  fi
  log="build-fuzz/$target.log"
  if ! "build-fuzz/fuzz/fuzz_$target" "${bound[@]}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/faults/$target-" "${extra[@]}" "${dirs[@]}" \
      >"$log" 2>&1; then
    status=1
    tail -n 60 "$log"
    for input in build-fuzz/faults/"$target"-*; do
      [ -f "$input" ] || continue
      echo "fuzz: $target: input $input ($(stat -c %s "$input") bytes), base64:"
      { base64 -w 0 "$input" | head -c 4096; } || true
      echo
      { xxd "$input" | head -n 32; } || true
    done
  else
    grep -E '^stat::number_of_executed_units|^Done' "$log" | sed "s/^/fuzz: $target: /" || true
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: a target found a fault (above)" >&2
fi
exit "$status"
