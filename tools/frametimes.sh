#!/usr/bin/env bash
# Frame times of the real game in its window, measured on the driver's side:
# starts the game at 800x600 and at 1600x900 (under Xvfb when there is no
# display), holds Up for 20 s once the level is loaded or until the win,
# and prints the median and the 95th percentile frame time of the climb from
# Mesa's frame-time dump (GALLIUM_HUD=frametime), skipping the first second
# of driving. Nothing in the game is changed for this. Options after the
# seconds go to the game (say --render-scale 1). Without --render-scale the
# game keeps the scale itself: it is given 12 s at the start to settle
# first (CLIMB_SETTLE overrides). FRAMETIMES_SHOTS=<folder> keeps a
# screenshot of each size at the end of its climb, F2's readout (frame time
# and render scale) shown.
#   tools/frametimes.sh [seconds [game option...]]
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
seconds=${1:-20}
[ $# -gt 0 ] && shift
if [ "${QUILLMERE_FRAMETIMES_BUILT:-}" != 1 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target quillmere -j"$(nproc)" >/dev/null
  export QUILLMERE_FRAMETIMES_BUILT=1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec tools/xvfb.sh "$script" "$seconds" "$@"
fi
cd build

. ../tools/climb.sh

# One size: prints "<size>: median frame <ms> ms ... p95 ... over <n> frames".
measure() {
  local width=$1 height=$2 seconds=$3
  shift 3
  local lines values ending count
  local settle=12 option
  for option in "$@"; do
    case "$option" in --render-scale*) settle=0 ;; esac
  done
  lines=$(CLIMB_SETTLE="${CLIMB_SETTLE:-$settle}" \
    CLIMB_SHOT="${FRAMETIMES_SHOTS:+$FRAMETIMES_SHOTS/${width}x${height}.png}" \
    climb_frametimes "$width" "$height" "$seconds" "$@")
  ending=$(printf '%s\n' "$lines" | tail -n 1)
  values=$(printf '%s\n' "$lines" | sed '$d' | sort -n)
  count=$(printf '%s\n' "$values" | grep -c . || true)
  if [ "$count" -eq 0 ]; then
    echo "${width}x${height}: no frame times recorded"
  else
    local median p95
    median=$(printf '%s\n' "$values" | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}')
    # The nearest rank: the frame that 95 % of the climb's frames do not
    # exceed.
    p95=$(printf '%s\n' "$values" | awk '{v[NR]=$1} END {r=int(NR*0.95+0.999999); if (r<1) r=1; print v[r]}')
    printf '%sx%s: median frame %.1f ms (%.1f fps), p95 %.1f ms (%.2f x the median) over %d frames of the climb, Up %s\n' \
      "$width" "$height" "$median" "$(awk -v m="$median" 'BEGIN {print 1000/m}')" "$p95" \
      "$(awk -v m="$median" -v p="$p95" 'BEGIN {print p/m}')" "$count" "$ending"
  fi
}

measure 800 600 "$seconds" "$@"
measure 1600 900 "$seconds" "$@"
