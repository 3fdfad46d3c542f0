# Sourced by the frame-time scripts (tools/frametimes.sh,
# tools/peer-frametimes.sh), from the build folder: the real game in a
# window of its own with Mesa's frame-time dump (GALLIUM_HUD=frametime, the
# HUD hidden), Up held on the climb until the win or the time is up.
#
# Only the climb counts: after the goal line the camera faces the sky and
# frames get cheap, so the frames from the win on are left out. The game
# keeps its best times in a throwaway folder, not in the player's own.
#
#   climb_frametimes <width> <height> <seconds> [game option...]
#
# CLIMB_SETTLE=<s> waits that long at the start before Up is held (the
# render scale the game keeps moves a step a second at most, so it needs
# about ten seconds to settle). CLIMB_SHOT=<file.png> shows F2's readout
# (frame time and render scale) and takes a screenshot at the end of the
# climb.
#
# prints the frame times in ms, one a line and one a frame (the dump's
# period 0: a half-second mean would hide a lone slow frame), of the climb
# less its first second, then a last line "held <s> s" or "held until the
# win, <s> s".
climb_frametimes() {
  local width=$1 height=$2 seconds=$3
  shift 3
  local dump
  dump=$(mktemp -d)
  XDG_DATA_HOME="$dump/data" GALLIUM_HUD=frametime GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0 \
    GALLIUM_HUD_DUMP_DIR="$dump" ./quillmere --no-settings "$@" "$width" "$height" >"$dump/console" 2>&1 &
  local game=$!
  # The title is set once the level is built.
  local window
  window=$(timeout 120 xdotool search --sync --name '^Quillmere$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  if [ -n "${CLIMB_SHOT:-}" ]; then xdotool key F2; fi
  sleep "${CLIMB_SETTLE:-0}"
  local file="$dump/frametime_(ms)"
  local before=0
  [ -f "$file" ] && before=$(wc -l <"$file")
  local start=$SECONDS ending="held $seconds s"
  xdotool keydown Up
  while [ $((SECONDS - start)) -lt "$seconds" ]; do
    if grep -q '^YOU WON !' "$dump/console"; then
      ending="held until the win, $((SECONDS - start)) s"
      break
    fi
    sleep 0.2
  done
  local last=0
  [ -f "$file" ] && last=$(wc -l <"$file")
  if [ -n "${CLIMB_SHOT:-}" ]; then import -window root "$CLIMB_SHOT" 2>/dev/null || true; fi
  xdotool keyup Up
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  # The first second of driving is left out as well.
  if [ "$last" -gt "$before" ]; then
    sed -n "$((before + 1)),${last}p" "$file" | awk '{ if (driven >= 1000) print $NF; driven += $NF }'
  fi
  echo "$ending"
  rm -rf "$dump"
}
