#!/usr/bin/env bash
# tools/include-map.sh on small trees of its own: a tree that keeps to its
# map passes, and each kind of fault put in fails with the line that shows
# it. (The real sources are checked by IncludeMap.Sources.)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../tools/include-map.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# A tree of two layers and a test folder, and its map.
plant() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/docs" "$work/tree/core" "$work/tree/render" "$work/tree/tests"
  cat >"$work/tree/docs/architecture.md" <<'EOF'
| folder | holds | may include |
| --- | --- | --- |
| `core/` | the clock (`Clock`) and the dice (`Dice.h`) | `core/` |
| `render/` | the painter (`render/Painter`) and the easel (`Easel.cpp`, `Easel.h`) | `core/`, `render/` |

| file | may also include |
| --- | --- |
| `core/Dice.h` | `render/Easel.h` |
EOF
  printf '#pragma once\n' >"$work/tree/core/Clock.h"
  printf '#include "core/Clock.h"\n' >"$work/tree/core/Clock.cpp"
  printf '#pragma once\n#include "render/Easel.h"\n' >"$work/tree/core/Dice.h"
  printf '#pragma once\n#include "core/Clock.h"\n' >"$work/tree/render/Easel.h"
  printf '#include "render/Easel.h"\n#include "render/Painter.h"\n' >"$work/tree/render/Easel.cpp"
  printf '#pragma once\n#include "core/Clock.h"\n' >"$work/tree/render/Painter.h"
  printf '#include "render/Painter.h"\n' >"$work/tree/render/Painter.cpp"
  printf '#pragma once\n#include "core/Dice.h"\n' >"$work/tree/tests/Helper.h"
  printf '#include "Helper.h"\n#include "render/Painter.h"\n' >"$work/tree/tests/paint_test.cpp"
}

# check NAME EXPECTED_EXIT LINE...: the script's exit code, and each LINE
# found whole in its output.
check() {
  local name=$1 expected=$2
  shift 2
  local out code=0
  out=$(bash "$script" "$work/tree" 2>&1) || code=$?
  local ok=1
  [ "$code" -eq "$expected" ] || ok=0
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$out" || ok=0
  done
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $name: wanted exit $expected and the lines:" >&2
    printf '    %s\n' "$@" >&2
    echo "  got exit $code and:" >&2
    printf '%s\n' "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  fi
}

plant
check clean 0

# A circle through a header and the other file's .cpp: Clock.cpp counts as
# Clock, which Easel.h includes.
plant
printf '#include "core/Clock.h"\n#include "core/Dice.h"\n' >"$work/tree/core/Clock.cpp"
printf '#pragma once\n#include "core/Clock.h"\n' >"$work/tree/core/Dice.h"
sed -i '/core\/Dice.h/d' "$work/tree/docs/architecture.md"
printf '| `core/Clock.cpp` | `render/Easel.h` |\n' >>"$work/tree/docs/architecture.md"
printf '#include "render/Easel.h"\n' >>"$work/tree/core/Clock.cpp"
check circle-through-pair 1 \
  'circle of includes: core/Clock -> render/Easel -> core/Clock' \
  '  core/Clock.cpp:3: #include "render/Easel.h"' \
  '  render/Easel.h:2: #include "core/Clock.h"'

# A circle within one folder, found through the including file's own folder.
plant
printf '#pragma once\n#include "paint_test.cpp"\n' >"$work/tree/tests/Helper.h"
check circle-in-tests 1 'circle of includes: tests/Helper -> tests/paint_test -> tests/Helper'

# An include up the layers that the map does not allow.
plant
printf '#include "core/Clock.h"\n#include "render/Painter.h"\n' >"$work/tree/core/Clock.cpp"
check upward 1 'core/Clock.cpp:2: #include "render/Painter.h"  (runs up from core/ to render/)'

# An allowed upward include that is gone: the map must lose its row.
plant
printf '#pragma once\n' >"$work/tree/core/Dice.h"
check unused-exception 1 'docs/architecture.md:8: `core/Dice.h` may include `render/Easel.h`, but does not (remove the exception)'

# A file the map does not name, and one named only through its pair.
plant
printf '#pragma once\n' >"$work/tree/render/Brush.h"
printf '#include "render/Brush.h"\n' >"$work/tree/render/Brush.cpp"
printf '#include "core/Dice.h"\n' >"$work/tree/core/Dice.cpp"
check unnamed 1 \
  'render/Brush.cpp: not on the map (docs/architecture.md names neither `Brush` nor render/Brush)' \
  'render/Brush.h: not on the map (docs/architecture.md names neither `Brush` nor render/Brush)'
if bash "$script" "$work/tree" 2>&1 | grep -q 'core/Dice.cpp'; then
  echo "FAIL unnamed: core/Dice.cpp is on the map through Dice.h" >&2
  failures=$((failures + 1))
else
  passed=$((passed + 1))
fi

# A map whose layer table lost a row is refused, not read as "no layers".
plant
sed -i '/render\/Painter/d' "$work/tree/docs/architecture.md"
check missing-layer 1 'docs/architecture.md: the layer table has no row for `render/`'

echo "include map: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
