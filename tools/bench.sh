#!/usr/bin/env bash
# Builds the game and runs quillmere-bench at 1600x900 and at 800x600 under
# Xvfb, then prints the summary lines of both runs. The JSON figures go to
# build/bench-<width>x<height>.json. Extra arguments go to the bench (for
# example --frames 10 --warmup 20 for a quicker run).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quillmere-bench -j"$(nproc)"
cd build

status=0
for size in 1600x900 800x600; do
  width=${size%x*}
  height=${size#*x}
  log="bench-$size.log"
  echo "== quillmere-bench $size"
  if ! ../tools/xvfb.sh ./bench/quillmere-bench --width "$width" --height "$height" --json "bench-$size.json" "$@" >"$log" 2>&1; then
    status=1
    echo "quillmere-bench failed at $size; its output is in build/$log"
  fi
  grep -E '^(quillmere-bench|load:|frame:|part:|cost:|allocations|floor)' "$log" || true
done
exit $status
