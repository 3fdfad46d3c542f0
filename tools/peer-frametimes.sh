#!/usr/bin/env bash
# Quillmere's frame time beside Neverball's, on the same driver in one run:
# Neverball's title screen (its menu level, drawn behind the menu) and
# Quillmere's climb with Up held, both in an 800x600 window, both timed by
# Mesa's own frame-time dump (GALLIUM_HUD=frametime, the HUD hidden), in
# turn, `rounds` times. Prints each median and the ratio per round.
#
#   tools/peer-frametimes.sh [seconds] [rounds]
#
# Neverball is only a yardstick, never a dependency of the game: install it
# by hand for the measurement (apt-get install neverball); the script ends
# with a message when it is missing.
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
seconds=${1:-15}
rounds=${2:-2}
peer=$(command -v neverball || true)
[ -z "$peer" ] && [ -x /usr/games/neverball ] && peer=/usr/games/neverball
if [ -z "$peer" ]; then
  echo "neverball is not installed (apt-get install neverball); it is needed for this measurement only" >&2
  exit 1
fi
if [ "${QUILLMERE_FRAMETIMES_BUILT:-}" != 1 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target quillmere -j"$(nproc)" >/dev/null
  export QUILLMERE_FRAMETIMES_BUILT=1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec tools/xvfb.sh "$script" "$@"
fi
cd build

# The median of the numbers on standard input.
median() {
  sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'
}

# Frame times (ms, one a line) from a dump folder, less the first `skip` lines.
values() {
  local file="$1/frametime_(ms)" skip=$2
  [ -f "$file" ] || return 0
  tail -n +"$((skip + 1))" "$file" | awk '{print $NF}'
}

# Neverball at 800x600 in a window of its own, from a fresh home so that no
# saved setting changes what it draws; no sound device is needed.
peer_median() {
  local dump home
  dump=$(mktemp -d)
  home=$(mktemp -d)
  mkdir -p "$home/.neverball"
  printf 'fullscreen 0\nwidth 800\nheight 600\nvsync 0\nmultisample 0\n' >"$home/.neverball/neverballrc"
  HOME="$home" SDL_AUDIODRIVER=dummy GALLIUM_HUD=frametime GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0 \
    GALLIUM_HUD_DUMP_DIR="$dump" "$peer" >/dev/null 2>&1 &
  local pid=$!
  # The first two seconds load the menu level.
  sleep 2
  local before=0
  [ -f "$dump/frametime_(ms)" ] && before=$(wc -l <"$dump/frametime_(ms)")
  sleep "$seconds"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  values "$dump" "$before" | median
  rm -rf "$dump" "$home"
}

. ../tools/climb.sh

# Quillmere at 800x600 on the climb (tools/climb.sh): Up held once the level
# is loaded until the win, less the first second of driving.
game_median() {
  climb_frametimes 800 600 "$seconds" | sed '$d' | median
}

for round in $(seq 1 "$rounds"); do
  peerMs=$(peer_median)
  gameMs=$(game_median)
  awk -v r="$round" -v g="$gameMs" -v p="$peerMs" 'BEGIN {
    if (g == "nan" || p == "nan") { printf "round %d: no frame times recorded (quillmere %s, neverball %s)\n", r, g, p; exit }
    printf "round %d: quillmere median %.1f ms, neverball median %.1f ms, ratio %.2f (target <= 0.6)\n", r, g, p, g / p
  }'
done
