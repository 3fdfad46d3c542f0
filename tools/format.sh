#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the repo's .clang-format.
#
#   tools/format.sh           format every tracked .cpp and .h in place
#   tools/format.sh --check   change nothing; list the files that are not
#                             formatted and exit 1 if there are any
#   tools/format.sh FILE...   format (or with --check, check) these files
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  # New files too, before they are added: a file committed unformatted
  # would fail the check on a clean clone only.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if [ "$check" = 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then unformatted+=("$f"); fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: not formatted (run tools/format.sh):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
