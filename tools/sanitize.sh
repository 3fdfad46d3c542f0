#!/usr/bin/env bash
# Builds the game's library, its unit and GL tests and the soak driver with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, runs those
# tests there (extra arguments go to ctest), then the game loop for a few
# thousand frames of rules and a few drawn ones.
#
# The end-to-end tests are left out: under the sanitizers every start of the
# software-rendered game costs about a minute, and the build and run of them
# would take CI past its time. What they drive, the loop, the rules, the
# respawns and the drawing, runs here in the soak instead; start-up and the
# command line run in-process in the unit and GL tests. The second run of
# the GL tests on the strict GL 3.3 profile (label strict-gl) draws exactly
# what the first one does.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
tools/install-deps.sh
# -O1 and line tables only (-g1): the sanitizers' reports keep their file
# and line, and the build takes about 4 minutes here instead of 11 with -O2
# and full debug information (the links of some forty test programs).
flags="-O1 -g1 -DNDEBUG"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DQUILLMERE_WERROR="${QUILLMERE_WERROR:-OFF}" >/dev/null
# The build runs the test binaries to list their tests.
ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan -j"$(nproc)" \
  --target quillmere_unit_tests quillmere_gl_tests quillmere-soak

# GLX unloads the software renderer's driver when the display closes, before
# the leak check runs; its leaks would then come from an unknown module that
# no suppression can name. Loaded up front, it stays, and the driver's own
# entry in the suppressions applies.
driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if [ -e "$driver" ]; then
  export LD_PRELOAD="$driver${LD_PRELOAD:+:$LD_PRELOAD}"
fi
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

cd build-asan
"$root/tools/xvfb.sh" ctest --output-on-failure -j2 -L '^(unit|gl)$' "$@"
"$root/tools/soak.sh" 10000 1 . logic
QUILLMERE_GL_DEBUG=1 "$root/tools/soak.sh" 100 2 .
