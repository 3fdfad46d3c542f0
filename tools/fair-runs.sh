#!/usr/bin/env bash
# Plays the same keys in fresh games at several window sizes and render
# scales and prints each run's time: Up held from rest, a few seconds after
# the window shows, until the "Time:" line. Fair runs give one time.
#
#   tools/fair-runs.sh [build folder]
#
# Each game is fresh (--no-settings --mute, data and settings folders of its
# own); the last one plays three runs, R after each win. One game also runs
# with another beside it, loading the machine. Needs xdotool; runs on a
# virtual screen of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ "${FAIR_RUNS_INSIDE:-}" != 1 ]; then
  FAIR_RUNS_INSIDE=1 exec "$root/tools/xvfb.sh" --own "$0" "$build"
fi

# play <runs> <game options...>: prints the Time: lines of <runs> runs.
play() {
  local runs=$1
  shift
  local dir
  dir=$(mktemp -d)
  XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" "$build/quillmere" --no-settings --mute "$@" \
    >"$dir/console" 2>&1 &
  local game=$!
  local window
  window=$(timeout 120 xdotool search --sync --pid "$game" --name '^Quillmere$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  local run
  for run in $(seq 1 "$runs"); do
    sleep 4
    xdotool keydown Up
    local i
    for i in $(seq 1 600); do
      [ "$(grep -c '^Time:' "$dir/console")" -ge "$run" ] && break
      sleep 0.2
    done
    xdotool keyup Up
    if [ "$run" -lt "$runs" ]; then xdotool key r; fi
  done
  grep '^Time:' "$dir/console" | sed "s|^|$* : |" || echo "$* : no time"
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  rm -rf "$dir"
}

play 1 --render-scale 0.5 640 480
play 1 --render-scale 1 1600 900
play 1 --render-scale 0.75 800 600
play 1 --render-scale 0.5 1024 640
# Another game beside it, pushing its own cube about.
beside=$(mktemp -d)
XDG_DATA_HOME="$beside/data" XDG_CONFIG_HOME="$beside/config" "$build/quillmere" --no-settings --mute 800 600 \
  >/dev/null 2>&1 &
other=$!
# Its window first, so that it cannot take the focus from the game played.
timeout 120 xdotool search --sync --pid "$other" --name '^Quillmere$' >/dev/null
play 1 800 600
kill "$other" 2>/dev/null || true
wait "$other" 2>/dev/null || true
rm -rf "$beside"
play 3 800 600
