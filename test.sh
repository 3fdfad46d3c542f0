#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
# Extra arguments go to ctest (for example -R Shader). With -L unit it builds
# and runs only the unit tests (no GL, no generated files, no display): the
# quick loop while changing the game's code.
# QUILLMERE_WERROR=ON (CI sets it) turns compiler warnings into errors.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_WERROR="${QUILLMERE_WERROR:-OFF}" >/dev/null
unitOnly=0
previous=""
for argument in "$@"; do
  if { [ "$previous" = "-L" ] && [ "$argument" = "unit" ]; } || [ "$argument" = "-Lunit" ]; then unitOnly=1; fi
  previous=$argument
done
if [ "$unitOnly" = 1 ]; then
  cmake --build build --target quillmere_unit_tests -j"$(nproc)"
  cd build
  exec ctest --output-on-failure -j2 "$@"
fi
cmake --build build -j"$(nproc)"
cd build
exec ../tools/xvfb.sh ctest --output-on-failure -j2 "$@"
