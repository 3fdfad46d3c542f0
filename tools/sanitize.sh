#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the tests there (extra arguments go to ctest).
#
# Left out, because the software renderer under the sanitizers makes every
# run of the game slow (about a minute each on a busy machine) and they only
# repeat paths that the cases kept here already take: the bad-model cases
# that break the cube or the level alone (the cases that break all eight
# models at once stay); the empty, random and out-of-range files, which the
# importer turns down as it does a missing file (the missing cube stays);
# the other missing models one at a time; the game started without
# arguments in the robustness test (CommandLine.NoArguments...), whose
# default-size window the entry test's Binary.DefaultSize... opens and
# checks the same way (no size lines) and whose option handling the entry
# test's in-process table covers; and the install and package, whose game
# is the same binary under another folder; of the odd entries in place of
# files only the named pipe (the gate's reasons are unit tests, which do run
# here). The second
# run of the GL tests on the strict GL 3.3 profile (label strict-gl) draws
# exactly what the first one does.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
tools/install-deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_SANITIZE=ON \
  -DQUILLMERE_WERROR="${QUILLMERE_WERROR:-OFF}" >/dev/null
# The build runs the test binaries to list their tests.
ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan -j"$(nproc)"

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
excluded='Models/BrokenModel\..*_(Cube|Level)|Models/BrokenModel\..*(Empty|RandomBytes|FaceIndexOutOfRange)_|EachModel/MissingModel\..*/(skybox|New_gameDayFinWithCar|sphere|ausen|innen|winText|cloud) |InPlaceOfFiles/OddEntryForAFile\..*/(Folder|DanglingLink|LinkLoop|DevZeroByLink|OverBudget|ZeroBytes)|^CommandLine\.NoArgumentsGiveTheDefaultWindowAndNoSizeLines$|^RunsE2eTest\.|^Install\.|^Package\.'
exec "$root/tools/xvfb.sh" ctest --output-on-failure -j2 -E "$excluded" -LE strict-gl "$@"
