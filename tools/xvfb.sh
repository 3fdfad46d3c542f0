#!/usr/bin/env bash
# Runs a command on an X display: directly when DISPLAY is set, otherwise
# on a virtual screen of its own (Xvfb; nothing is shown). Exits with the
# command's status.
#
#   tools/xvfb.sh [--own] [--screen WxHxDEPTH] COMMAND [ARGUMENT...]
#
# --own: a virtual screen even when there is a display, so that a script
# sending key events never disturbs a desktop session. --screen: the virtual
# screen's size, 1920x1080x24 unless given.
set -euo pipefail
own=0
screen=1920x1080x24
while [ $# -gt 0 ]; do
  case "$1" in
    --own) own=1; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: tools/xvfb.sh [--own] [--screen WxHxDEPTH] COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if [ "$own" = 0 ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if [ "$own" = 0 ]; then
  echo "No display found: running inside Xvfb (a virtual screen, nothing is shown)." >&2
fi
# -a takes a free display number. -noreset: by default the server resets
# whenever its last client leaves, and a client that connects in that
# moment fails to open the display.
exec xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
