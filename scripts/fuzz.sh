#!/usr/bin/env bash
# Fuzzes the program's readers with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Builds the fuzz targets (fuzz/) with clang into build-fuzz/ (FUZZ_BUILD_DIR
# moves it), then runs the chosen targets (all by default) in parallel, as
# many at a time as the machine has cores (FUZZ_JOBS changes that), each for
# the given seconds (60 by default). Each target grows a working corpus in
# the build folder, seeded from fuzz/corpus/<target>/. Prints executions,
# coverage and findings per target; a finding (crash, sanitizer report such
# as a leak, timeout, memory blow-up) is saved under fuzz/findings/<target>/
# and makes the script exit non-zero. An input that was only slow (over
# 10 s, under the 20 s timeout) is saved there too and listed as slow, but
# is no finding. A finding, once fixed, belongs in fuzz/corpus/<target>/ so
# the ordinary test suite replays it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
if ! [[ "$SECONDS_PER_TARGET" =~ ^[0-9]+$ ]] || [ "$SECONDS_PER_TARGET" -lt 1 ]; then
  echo "usage: $0 [seconds per target] [target...]" >&2
  exit 2
fi

bash "$ROOT/scripts/deps.sh"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${FUZZ_JOBS:-$(nproc)}"

ALL=()
for d in "$ROOT"/fuzz/corpus/*/; do ALL+=("$(basename "$d")"); done
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")
for t in "${TARGETS[@]}"; do
  if [ ! -d "$ROOT/fuzz/corpus/$t" ]; then
    echo "fuzz.sh: unknown target '$t' (targets: ${ALL[*]})" >&2
    exit 2
  fi
done

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQUIL_FUZZ=ON \
  -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
BUILD_TARGETS=()
for t in "${TARGETS[@]}"; do BUILD_TARGETS+=(--target "fuzz_$t"); done
cmake --build "$BUILD" --parallel "$(nproc)" "${BUILD_TARGETS[@]}"

LOGS="$BUILD/logs"
mkdir -p "$LOGS"
export QT_QPA_PLATFORM=offscreen
# The readers read files: their scratch files go to memory where it can.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

run_one() {
  local t="$1" seconds="$2" root="$3" build="$4"
  local work="$build/corpus/$t" findings="$root/fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$t" \
    >"$build/logs/$t.log" 2>&1 || true
}
export -f run_one

START_MARK="$LOGS/.start"
touch "$START_MARK"
echo "fuzz.sh: ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET} s each, $JOBS at a time"
printf '%s\n' "${TARGETS[@]}" |
  xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {} "$SECONDS_PER_TARGET" "$ROOT" "$BUILD"

status=0
printf '%-10s %14s %8s %8s %8s %8s %5s\n' target executions exec/s cov ft findings slow
for t in "${TARGETS[@]}"; do
  log="$LOGS/$t.log"
  execs="$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | tail -1 | awk '{print $2}' || true)"
  speed="$(grep -o 'average_exec_per_sec: *[0-9]*' "$log" | tail -1 | awk '{print $2}' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)"
  # A run stopped by a finding may end before its final statistics.
  [ -z "$execs" ] && execs="$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)"
  new="$(find "$ROOT/fuzz/findings/$t" -type f -newer "$START_MARK" 2>/dev/null | sort || true)"
  # libFuzzer names what it saves after what happened: crash-, leak-,
  # timeout- and oom- are findings; slow-unit- only took long.
  found="$(printf '%s\n' "$new" | grep -v '/slow-unit-[^/]*$' | grep . || true)"
  slow="$(printf '%s\n' "$new" | grep '/slow-unit-[^/]*$' || true)"
  count=0
  [ -n "$found" ] && count="$(printf '%s\n' "$found" | wc -l)"
  slowcount=0
  [ -n "$slow" ] && slowcount="$(printf '%s\n' "$slow" | wc -l)"
  printf '%-10s %14s %8s %8s %8s %8s %5s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$count" \
    "$slowcount"
  if [ "$count" -gt 0 ] || ! grep -q 'Done [0-9]* runs\|stat::number_of_executed_units' "$log"; then
    status=1
    if [ -n "$found" ]; then printf '%s\n' "$found" | sed 's/^/    /'; fi
    grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error:|SUMMARY:' \
      "$log" | sed 's/^/    /' || true
    echo "    log: $log"
  fi
  if [ -n "$slow" ]; then printf '%s\n' "$slow" | sed 's/^/    slow, no finding: /'; fi
done
exit $status
