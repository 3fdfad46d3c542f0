#!/usr/bin/env bash
# Holds the sources to the map in docs/architecture.md:
#   - no circle of includes between files (X.h and X.cpp count as one file),
#     in the game's folders, tests/, bench/, tools/ and fuzz/;
#   - no include that runs up the layers (the order of the rows of the
#     doc's layer table) other than the ones its exception table lists, and
#     every listed exception still in use;
#   - every source file of the game's folders named in the doc.
# Each fault is printed as file:line: the include (or the file the doc
# misses), and the script exits 1. Plain bash and POSIX awk, so that a
# minimal Debian root runs it.
#
#   tools/include-map.sh [ROOT]   ROOT defaults to this checkout
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
doc=docs/architecture.md
if [ ! -f "$doc" ]; then
  echo "include-map: $root/$doc not found" >&2
  exit 2
fi
layers=""
folders=""
for folder in core render scene anim app tests bench tools fuzz; do
  [ -d "$folder" ] || continue
  folders="$folders $folder"
  case $folder in core | render | scene | anim | app) layers="$layers $folder" ;; esac
done
# shellcheck disable=SC2086 # the folders are plain words
mapfile -t sources < <(find $folders -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | LC_ALL=C sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "include-map: no sources under $root" >&2
  exit 2
fi

LC_ALL=C awk -v layerFolders="$layers" -v doc="$doc" '
function node(path) {
  if (path ~ /\.(h|cpp)$/) sub(/\.(h|cpp)$/, "", path)
  return path
}
function folderOf(path) { return substr(path, 1, index(path, "/") - 1) }
function fail(message) { print message; faults++ }

# The doc: the layer table gives the order, the exception table the
# includes that may run upwards, and every backquoted word or folder/Name
# names a file (X.h or X.cpp, or both as X).
FILENAME == doc {
  line = $0
  while (match(line, /`[^`]+`/)) {
    named[node(substr(line, RSTART + 1, RLENGTH - 2))] = 1
    line = substr(line, RSTART + RLENGTH)
  }
  line = $0
  while (match(line, /(core|render|scene|anim|app)\/[A-Za-z0-9_]+(\.(h|cpp))?/)) {
    named[node(substr(line, RSTART, RLENGTH))] = 1
    line = substr(line, RSTART + RLENGTH)
  }
  if ($0 ~ /^\| *folder *\|/) { table = "layers"; next }
  if ($0 ~ /^\| *file *\| *may also include *\|/) { table = "exceptions"; next }
  if ($0 !~ /^\|/) { table = ""; next }
  if ($0 ~ /^\| *-/) next
  split($0, cells, "|")
  if (table == "layers" && match(cells[2], /`[a-z]+\/`/)) {
    folder = substr(cells[2], RSTART + 1, RLENGTH - 3)
    rank[folder] = ++layerCount
  }
  if (table == "exceptions" && match(cells[2], /`[^`]+`/)) {
    from = substr(cells[2], RSTART + 1, RLENGTH - 2)
    rest = cells[3]
    while (match(rest, /`[^`]+`/)) {
      allowed[from, substr(rest, RSTART + 1, RLENGTH - 2)] = 1
      allowedLine[from, substr(rest, RSTART + 1, RLENGTH - 2)] = FNR
      rest = substr(rest, RSTART + RLENGTH)
    }
  }
  next
}

FNR == 1 {
  files[++fileCount] = FILENAME
  exists[FILENAME] = 1
  n = node(FILENAME)
  if (!(n in nodeIndex)) { nodeIndex[n] = ++nodeCount; nodes[nodeCount] = n }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  match($0, /"[^"]+"/)
  includes[++includeCount] = substr($0, RSTART + 1, RLENGTH - 2)
  includeFile[includeCount] = FILENAME
  includeLine[includeCount] = FNR
  includeText[includeCount] = $0
}

function resolve(from, name,    here) {
  if (name in exists) return name
  here = from
  sub(/[^\/]*$/, "", here)
  if ((here name) in exists) return here name
  return name
}

function visit(u,    i, v, k, cycle) {
  state[u] = 1
  stack[++depth] = u
  at[u] = depth
  for (i = 1; i <= degree[u]; i++) {
    v = edge[u, i]
    if (state[v] == 1) {
      cycle = "circle of includes: " nodes[stack[at[v]]]
      for (k = at[v] + 1; k <= depth; k++) cycle = cycle " -> " nodes[stack[k]]
      fail(cycle " -> " nodes[v])
      for (k = at[v]; k < depth; k++) print "  " why[stack[k], stack[k + 1]]
      print "  " why[u, v]
    } else if (state[v] == 0) {
      visit(v)
    }
  }
  depth--
  state[u] = 2
}

END {
  if (layerCount == 0) { print "include-map: " doc " has no layer table (| folder | ...)"; exit 2 }
  n = split(layerFolders, expected, " ")
  for (i = 1; i <= n; i++)
    if (!(expected[i] in rank)) fail(doc ": the layer table has no row for `" expected[i] "/`")

  for (i = 1; i <= includeCount; i++) {
    from = includeFile[i]
    target = resolve(from, includes[i])
    where = from ":" includeLine[i] ": " includeText[i]
    fromFolder = folderOf(from)
    toFolder = folderOf(target)
    if ((fromFolder in rank) && (toFolder in rank) && rank[toFolder] > rank[fromFolder]) {
      if ((from, target) in allowed) used[from, target] = 1
      else fail(where "  (runs up from " fromFolder "/ to " toFolder "/)")
    }
    if (!(target in exists)) continue
    u = nodeIndex[node(from)]
    v = nodeIndex[node(target)]
    if (u == v || ((u, v) in linked)) continue
    linked[u, v] = 1
    edge[u, ++degree[u]] = v
    why[u, v] = where
  }
  for (key in allowed) {
    if (key in used) continue
    split(key, pair, SUBSEP)
    fail(doc ":" allowedLine[key] ": `" pair[1] "` may include `" pair[2] "`, but does not (remove the exception)")
  }
  for (u = 1; u <= nodeCount; u++)
    if (state[u] == 0) visit(u)

  for (i = 1; i <= fileCount; i++) {
    file = files[i]
    if (!(folderOf(file) in rank)) continue
    stem = node(file)
    base = stem
    sub(/^.*\//, "", base)
    if ((base in named) || (stem in named)) continue
    fail(file ": not on the map (" doc " names neither `" base "` nor " stem ")")
  }
  exit (faults > 0)
}
' "$doc" "${sources[@]}"
