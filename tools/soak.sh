#!/usr/bin/env bash
# Runs the real game loop for many frames with scripted random keys and prints
# frames, OpenGL error lines, respawns and resident-memory growth.
#
#   tools/soak.sh [frames] [seed] [build folder] [logic]
#
# Defaults: 20000 frames, seed 1, build/. "logic" leaves out the drawing and
# steps at a fixed 1/60 s (see tools/soak.cpp). The game's own console output goes to
# <build folder>/"$log". Exits non-zero when a check fails: any GL error
# line, a respawn that leaves other than one player body in the world, memory
# growing by 2 MB or more after the first 1000 frames (after the first fifth
# of a logic run shorter than 5000 frames; short drawn runs are not measured),
# or a crash.
set -uo pipefail
frames="${1:-20000}"
seed="${2:-1}"
build="${3:-$(dirname "$0")/../build}"
mode="${4:-}"
xvfb="$(cd "$(dirname "$0")" && pwd)/xvfb.sh"
cd "$build" || exit 2
if [ ! -x ./tools/quillmere-soak ]; then
  echo "soak: ./tools/quillmere-soak is not built in $(pwd)" >&2
  exit 2
fi
run=("$xvfb" ./tools/quillmere-soak "$frames" "$seed" 320 180 $mode)
log="soak${mode:+-$mode}.log"
"${run[@]}" >"$log" 2>&1
status=$?
grep '^soak:' "$log"
if [ "$status" -ne 0 ]; then
  if ! grep -q '^soak: \(PASS\|FAIL\)' "$log"; then
    echo "soak: the run ended early with status $status; the last lines of $log:"
    tail -n 20 "$log"
  fi
  exit 1
fi
