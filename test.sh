#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
run_tests() {
  (cd build && ctest --output-on-failure -j2 "$@")
}
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: running the tests inside Xvfb."
  export -f run_tests
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c 'run_tests "$@"' _ "$@"
else
  run_tests "$@"
fi
