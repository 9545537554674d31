#!/usr/bin/env bash
# Fuzzes the readers of outside data: builds the fuzz targets of tests/fuzz with clang and libFuzzer
# (address and undefined-behaviour sanitizers on everything) in build-fuzz/, then runs each target in turn
# for the given time, one process at a time.
#
#   tools/fuzz.sh SECONDS [TARGET...]        every target (or those named) for SECONDS each
#   tools/fuzz.sh --build-only               builds the targets and stops (CI's check that the lane builds)
#   PW_FUZZ_RUNS=10000000 tools/fuzz.sh 1800  stops a target at that many executions or the time
#   PW_FUZZ_SKIP_BUILD=1 tools/fuzz.sh ...   runs the targets as built, beside a run that is going on
#   PW_FUZZ_TIMEOUT=10 tools/fuzz.sh ...     a longer hang limit (seconds of wall time) on a loaded machine;
#                                            re-time what it reports alone against the 2 s
#
# An input fails on a crash, a sanitizer report, a failed check in the target, more than 2 s or more than
# 256 MB. Failing inputs are saved in tests/fuzz/crashers/<target>/, where the regression test picks them
# up once the reader is fixed; new interesting inputs stay in build-fuzz/corpus/<target>/ (the checked-in
# seeds are only read). A target's dictionary, when it has one, is tests/fuzz/dict/<target>.dict. Logs:
# build-fuzz/logs/<target>.log. Exit status 1 when any target failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_only=0
if [[ ${1:-} == --build-only && $# -eq 1 ]]; then
  build_only=1
elif [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
seconds=${1:-}
shift

pw_setup
build=${PW_FUZZ_BUILD:-$PW_ROOT/build-fuzz}
if [[ -z ${PW_FUZZ_SKIP_BUILD:-} ]]; then
  # -O1 with line tables, as libFuzzer's targets are usually built: the sanitizers' reports keep their file and
  # line, and the optimizer, most of the cost of building with the sanitizers, does less than at -O2.
  CC=clang CXX=clang++ cmake -S "$PW_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DPW_FUZZ=ON -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$PW_JOBS" --target fuzz_targets
fi
[[ $build_only == 1 ]] && exit 0

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz-targets.txt"
fi

# Freed blocks wait in the address sanitizer's quarantine (256 MB by default), which would count against
# the memory limit of later inputs: big pictures are freed after every run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
runs=()
[[ -n ${PW_FUZZ_RUNS:-} ]] && runs=(-runs="$PW_FUZZ_RUNS")
mkdir -p "$build/logs"
failed=()
printf '%-18s %12s %8s %8s  %s\n' target executions cov ft result
for t in "${targets[@]}"; do
  [[ -z $t ]] && continue
  corpus=$build/corpus/$t
  crashers=$PW_ROOT/tests/fuzz/crashers/$t
  mkdir -p "$corpus" "$crashers"
  log=$build/logs/$t.log
  result=ok
  dict=()
  [[ -f $PW_ROOT/tests/fuzz/dict/$t.dict ]] && dict=(-dict="$PW_ROOT/tests/fuzz/dict/$t.dict")
  "$build/bin/fuzz_$t" -timeout="${PW_FUZZ_TIMEOUT:-2}" -rss_limit_mb=256 -max_total_time="$seconds" "${runs[@]}" "${dict[@]}" \
    -print_final_stats=1 -artifact_prefix="$crashers/" "$corpus" "$PW_ROOT/tests/fuzz/corpus/$t" \
    >"$log" 2>&1 || { result="FAILED (see $log)"; failed+=("$t"); }
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-18s %12s %8s %8s  %s\n' "$t" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
[[ ${#failed[@]} -eq 0 ]] || { echo "failed: ${failed[*]}"; exit 1; }
