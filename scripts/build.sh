# Configure-and-build helpers shared by ./test, ./run and ./bench (sourced).
#
#   efv_jobs                     the -j to use: every core (nproc), as far as the memory goes: one job
#                                per 1.5 GB available (MemAvailable), at least one
#   efv_configure DIR ARGS...    configures DIR from the source tree with ARGS (-D...), keeping the
#                                generator that DIR was first configured with (Ninja when available)
#   efv_build DIR [TARGET...]    builds DIR (all, or the targets given)

EFV_ROOT=${EFV_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

efv_jobs() {
  local n mem_kb by_memory
  n=$(nproc 2>/dev/null || echo 2)
  mem_kb=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB/\1/p' /proc/meminfo 2>/dev/null)
  if [ -n "$mem_kb" ]; then
    by_memory=$((mem_kb / 1572864))
    [ "$by_memory" -lt "$n" ] && n=$by_memory
  fi
  [ "$n" -lt 1 ] && n=1
  echo "$n"
}

efv_configure() {
  local dir=$1
  shift
  local gen
  gen=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$gen" ]; then
    if command -v ninja >/dev/null 2>&1; then gen=Ninja; else gen="Unix Makefiles"; fi
  fi
  cmake -S "$EFV_ROOT" -B "$dir" -G "$gen" "$@"
}

efv_build() {
  local dir=$1
  shift
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" -j "$(efv_jobs)" "${targets[@]}"
}
