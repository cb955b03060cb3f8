#!/usr/bin/env bash
# Checks, from a built tree's own dependency record (ninja -t deps), that changing the wording of a
# message table rebuilds only the files that use its texts: every object that depends on a *Consts.h
# header was compiled from a source file that includes that header itself. A header that includes a
# message table (and so hands it to everything that includes the header) fails the check, naming the
# header's first user that does not include the table.
#
#   scripts/text-deps.sh [BUILD_DIR]     (default: build/; it must be a built Ninja tree)
# Prints, per table, how many objects depend on it; exits 1 when a table reaches an object whose source
# does not include it, 2 when the tree cannot be read.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DIR=${1:-$ROOT/build}
if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$DIR/CMakeCache.txt" 2>/dev/null; then
  echo "text-deps: $DIR is not a Ninja build tree" >&2
  exit 2
fi
deps=$(cd "$DIR" && ninja -t deps 2>/dev/null)
if [ -z "$deps" ]; then
  echo "text-deps: no dependency record in $DIR (build it first)" >&2
  exit 2
fi

# "source<TAB>dependency" for every dependency of every object: the first dependency is its source.
pairs=$(awk '/^[^ ].*: #deps/ {src = ""; next}
             /^    / {d = $1; if (src == "") src = d; else print src "\t" d}' <<<"$deps")

status=0
while IFS= read -r table; do
  users=$(awk -F'\t' -v T="$table" '$2 == T {print $1}' <<<"$pairs" | sort -u)
  count=$(grep -c . <<<"$users")
  name=${table#"$ROOT"/}
  bad=""
  while IFS= read -r src; do
    [ -n "$src" ] || continue
    grep -q "#include \"$name\"" "$src" || { bad=$src; break; }
  done <<<"$users"
  if [ -n "$bad" ]; then
    echo "text-deps: $name reaches ${bad#"$ROOT"/} through another header; include it from the .cpp files that use its texts" >&2
    status=1
  else
    echo "text-deps: $name is compiled into $count files, each of which includes it"
  fi
done < <(cd "$ROOT" && git ls-files '*Consts.h' | sed "s|^|$ROOT/|")
exit $status
