#!/usr/bin/env bash
# Frame times of the real game in its window, measured on the driver's side:
# starts the game at 800x600 and at 1600x900 (under Xvfb when there is no
# display), holds Up for 20 s once the level is loaded, and prints the median
# frame time from Mesa's frame-time dump (GALLIUM_HUD=frametime), skipping
# the first second of driving. Nothing in the game is changed for this.
#   tools/frametimes.sh [seconds]
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
seconds=${1:-20}
if [ "${QUILLMERE_FRAMETIMES_BUILT:-}" != 1 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target quillmere -j"$(nproc)" >/dev/null
  export QUILLMERE_FRAMETIMES_BUILT=1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec tools/xvfb.sh "$script" "$@"
fi
cd build

# One size: prints "<size> median <ms> ms over <n> samples".
measure() {
  local width=$1 height=$2 seconds=$3
  local dump
  dump=$(mktemp -d)
  GALLIUM_HUD=frametime GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0.5 GALLIUM_HUD_DUMP_DIR="$dump" \
    ./quillmere "$width" "$height" >/dev/null 2>&1 &
  local game=$!
  # The title is set once the level is built.
  local window
  window=$(timeout 120 xdotool search --sync --name '^Quillmere$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  local file="$dump/frametime_(ms)"
  local before=0
  [ -f "$file" ] && before=$(wc -l <"$file")
  xdotool keydown Up
  sleep "$seconds"
  xdotool keyup Up
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  # Values after the key went down, less the first second (two periods).
  local values
  values=$(tail -n +"$((before + 3))" "$file" | awk '{print $NF}' | sort -n)
  local count
  count=$(printf '%s\n' "$values" | grep -c . || true)
  if [ "$count" -eq 0 ]; then
    echo "${width}x${height}: no frame times recorded"
  else
    local median
    median=$(printf '%s\n' "$values" | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}')
    printf '%sx%s: median frame %.1f ms (%.1f fps) over %d samples, Up held %s s\n' \
      "$width" "$height" "$median" "$(awk -v m="$median" 'BEGIN {print 1000/m}')" "$count" "$seconds"
  fi
  rm -rf "$dump"
}

measure 800 600 "$seconds"
measure 1600 900 "$seconds"
