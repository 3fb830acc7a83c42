#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# Builds one libFuzzer target and runs it for SECONDS, starting from its seeds in
# fuzz/corpus/TARGET (which it never changes: new inputs go to a working corpus in the build
# directory). Exit status 0 when the time ran out without a finding; otherwise the fuzzer's, with
# the input that showed the fault kept under fuzz-runs/TARGET/artifacts/ and named on stderr.
#
# The build directory is HALCYONE_FUZZ_BUILD (default build-fuzz next to the sources). When it is
# not configured yet this configures it with clang:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHALCYONE_FUZZ=ON -DHALCYONE_SDL=OFF
# No CMAKE_CXX_FLAGS are needed: fuzz/CMakeLists.txt gives the project's libraries the coverage
# and sanitizer flags itself. Targets: the fuzz_*.cpp files of this folder, without .cpp.
set -euo pipefail

if [[ $# -lt 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 64
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HALCYONE_FUZZ_BUILD:-$root/build-fuzz}
build=$(mkdir -p "$build" && cd "$build" && pwd)
seeds=$root/fuzz/corpus/$target
if [[ ! -f $root/fuzz/$target.cpp ]]; then
  echo "fuzz/run.sh: no target $target (fuzz/$target.cpp)" >&2
  exit 64
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DHALCYONE_FUZZ=ON \
    -DHALCYONE_SDL=OFF >/dev/null
fi
if ! log=$(cmake --build "$build" --target "$target" -j "$(nproc)" 2>&1); then
  echo "$log" >&2
  exit 1
fi

work=$build/fuzz-runs/$target
mkdir -p "$work/corpus" "$work/artifacts"
# The targets that touch files make their sandboxes under TMPDIR; this run's go when it ends. A
# memory file system, where there is one, keeps the file an effect target writes for every input
# off the disk (a third of a short run's cost).
scratch_parent=$work
[[ -d /dev/shm && -w /dev/shm ]] && scratch_parent=/dev/shm
scratch=$(mktemp -d "$scratch_parent/halcyone-fuzz-$target.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Per target: the largest input worth making, the longest one input may take and any options of
# its own. The effects' inputs differ in cost a hundredfold (a few frames of a still picture, a
# hundred of the closing lens with its fade): their schedule favours the quick ones.
max_len=4096
timeout=30
options=()
case $target in
  fuzz_rle_decode) max_len=70000 ;;
  fuzz_effect_loading | fuzz_effect_ending)
    max_len=24576 timeout=180 options=(-entropic_scale_per_exec_time=1) ;;
esac

status=0
TMPDIR=$scratch \
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${options[@]}" "$@" \
  "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
if [[ -z $runs ]]; then
  runs=$(grep -o '^#[0-9]*' "$work/log" | tail -n 1 | tr -d '#')
fi
if [[ $status -ne 0 ]]; then
  tail -n 60 "$work/log" >&2
  echo "fuzz/run.sh: $target failed (status $status) after ${runs:-0} executions; log: $work/log" >&2
  grep -h 'Test unit written to' "$work/log" >&2 || true
  exit "$status"
fi
echo "$target: ${runs:-0} executions in $seconds s, no finding (corpus: $(ls "$work/corpus" | wc -l) inputs)"
