#!/usr/bin/env bash
# Starts the game as a new player does (./run.sh WIDTH HEIGHT, which installs
# what is missing and builds first), waits until its window shows a drawn
# frame, keeps a screenshot of it and quits with Escape as a player would.
# Exits 0 when the game drew a frame and ended cleanly. Runs on a virtual
# screen of its own, so it never disturbs a desktop.
#
#   tools/first-frame.sh [--shot FILE] [--timeout SECONDS] [WIDTH HEIGHT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

shot=$root/first-frame.png
timeout=300
while [ $# -gt 0 ]; do
  case "$1" in
    --shot) shot=$(realpath -m "$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) break ;;
  esac
done
size=("${1:-800}" "${2:-600}")

if [ -z "${QUILLMERE_FIRST_FRAME_SCREEN:-}" ]; then
  tools/install-deps.sh
  export QUILLMERE_FIRST_FRAME_SCREEN=1
  exec tools/xvfb.sh --own "$0" --shot "$shot" --timeout "$timeout" "${size[@]}"
fi

log=$(mktemp)
./run.sh "${size[@]}" >"$log" 2>&1 &
game=$!
finish() {
  kill "$game" 2>/dev/null || true
  rm -f "$log"
}
trap finish EXIT
fail() {
  echo "first-frame: $*; the game's last lines:" >&2
  tail -n 20 "$log" >&2
  exit 1
}

# A drawn frame has many colours; a window that is mapped but not yet drawn
# has one.
deadline=$((SECONDS + timeout))
window=""
while :; do
  kill -0 "$game" 2>/dev/null || { wait "$game" || true; fail "the game ended before it drew a frame"; }
  [ $SECONDS -lt $deadline ] || fail "no drawn frame within $timeout s"
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1 || true)
  if [ -n "$window" ] && import -window "$window" "$shot" 2>/dev/null; then
    colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -gt 50 ] && break
  fi
  sleep 1
done
echo "first-frame: the game drew its first frame at ${size[0]}x${size[1]} ($colours colours); screenshot: $shot"

xdotool windowfocus "$window" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 60); do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$game" 2>/dev/null && fail "the game did not end within 30 s of Escape"
status=0
wait "$game" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with status $status after Escape"
echo "first-frame: Escape ended the game with status 0"
