#!/usr/bin/env bash
# Builds the game and starts it: ./run.sh [width height]
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quillmere -j"$(nproc)"
cd build
exec ../tools/xvfb.sh ./quillmere "$@"
