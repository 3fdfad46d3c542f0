#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
# Extra arguments go to ctest (for example -R Shader).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: running the tests inside Xvfb."
  # -noreset: by default the server resets whenever its last client leaves,
  # and a test that connects in that moment fails to open the display.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j2 "$@"
fi
exec ctest --output-on-failure -j2 "$@"
