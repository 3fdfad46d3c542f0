#!/usr/bin/env bash
# Builds the game and starts it: ./run.sh [width height]
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quillmere -j"$(nproc)"
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the game inside Xvfb (a virtual screen, nothing is shown)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./quillmere "$@"
fi
exec ./quillmere "$@"
