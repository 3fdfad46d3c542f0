#!/usr/bin/env bash
# Starts the real game under Xvfb, drives it with key events and saves
# screenshots: tools/screenshots.sh [output folder, default shots/]
#
# Needs a built game (build/quillmere with build/resources) and xvfb-run,
# xdotool and ImageMagick's import. The game runs on Mesa's software
# renderer here, so every step waits generously; flight distances follow
# the game's own frame time, so they do not depend on the frame rate.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLMERE_BUILD_DIR:-$root/build}"
out="$(mkdir -p "${1:-$root/shots}" && cd "${1:-$root/shots}" && pwd)"
width=1280
height=720

# Always on a virtual screen of our own, so a desktop session is never
# disturbed and the window is never covered.
if [ -z "${QUILLMERE_SHOTS_INNER:-}" ]; then
  exec "$root/tools/xvfb.sh" --own --screen "${width}x${height}x24" env QUILLMERE_SHOTS_INNER=1 "$0" "$out"
fi

if [ ! -x "$build/quillmere" ]; then
  echo "screenshots: $build/quillmere not found; build the game first" >&2
  exit 1
fi

log="$out/game.log"
(cd "$build" && exec ./quillmere --no-settings "$width" "$height") >"$log" 2>&1 </dev/null &
game=$!
cleanup() {
  if kill -0 "$game" 2>/dev/null; then kill "$game" 2>/dev/null || true; fi
  wait "$game" 2>/dev/null || true
}
trap cleanup EXIT

window=""
for _ in $(seq 1 120); do
  window="$(xdotool search --name '^Quillmere$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  if ! kill -0 "$game" 2>/dev/null; then
    echo "screenshots: the game ended before its window appeared; see $log" >&2
    exit 1
  fi
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "screenshots: no window titled Quillmere after 60 s; see $log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# The software renderer draws a frame in anything from 0.1 s to over a
# second. Movement follows the frame time, so it is driven by holding keys
# for a time. Toggles act once per press, and a tap shorter than a frame
# still counts, so they are tapped and the script waits for their line. F4
# prints a line for every press, which makes a frame counter: two taps
# (nearest, then linear again) let two frames pass and leave the textures
# as they were.
count() { grep -c -- "$1" "$log" || true; }
wait_for_more() {  # PATTERN OLD_COUNT
  for _ in $(seq 1 300); do
    [ "$(count "$1")" -gt "$2" ] && return 0
    sleep 0.05
  done
  echo "screenshots: the game did not answer (waiting for '$1')" >&2
  return 1
}
hold() {  # KEY SECONDS
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}
toggle() {  # KEY LINE-IT-PRINTS
  local before
  before="$(count "$2")"
  xdotool key "$1"
  wait_for_more "$2" "$before"
}
frames='Tex Filtering switched'
# Lets two frames pass, then waits for the one drawing to finish.
settle() {
  toggle F4 "$frames"
  toggle F4 "$frames"
  sleep "${1:-1.0}"
}
# One press of KEY, taken by the next frame.
once() {  # KEY
  xdotool key "$1"
  settle 0.1
}
shot() {
  import -window "$window" "$out/$1.png"
  echo "screenshots: $out/$1.png"
}

# Loading, and the player and the loose cube falling onto the start pad.
sleep 6
settle 3
shot 01-start

# A few seconds of driving: the follow camera, the particle trail, the
# loose cube and the ball pushed aside.
hold Up 3.0
settle 0.2
shot 02-driving

# Free flight from (-20, 0, -50), looking along +z, beside the track. No
# turns and no way down: a move lasts every frame the key is seen in, and
# a frame can take a second here, so only straight moves with generous
# margins stay predictable.
toggle k 'flyingView switched'
hold space 1.2
settle
shot 03-overview

# Along the track to the goal gate, the win text beyond it.
hold w 10.5
settle
shot 04-goal

# Cel shading: three colour levels and two light steps.
for _ in 1 2 3; do once KP_Add; done
for _ in 1 2; do once KP_Multiply; done
settle
shot 05-cel-shading
for _ in 1 2 3; do once KP_Subtract; done
for _ in 1 2; do once KP_Divide; done

# Debug overlay: physics, frustum and mesh axes.
toggle F10 'debug on'
settle
shot 06-debug
toggle F10 'debug on'

# Back to the follow camera, and on along the track.
toggle k 'flyingView switched'
hold Up 4.0
settle 0.2
shot 07-follow

xdotool key --window "$window" Escape 2>/dev/null || xdotool key Escape
for _ in $(seq 1 20); do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.5
done
