#!/usr/bin/env bash
# Builds CMake targets and shows one line of progress instead of make's pages, "Building the demo:
# 43 %", rewritten in place on a terminal (a line at each tenth of the way otherwise). What the
# build says besides (a warning, an error) is shown as it comes, without colour codes; its
# routine chatter is not. Usage: scripts/build-progress.sh BUILD_DIR JOBS TARGET...
set -uo pipefail
build=$1 jobs=$2
shift 2
targets=()
for t in "$@"; do targets+=(--target "$t"); done

terminal=0
[[ -t 2 ]] && terminal=1

filter() {
  local line shown=0 last=-1 percent
  local colour=$'\e\[[0-9;]*[mK]'
  while IFS= read -r line; do
    while [[ $line =~ $colour ]]; do line=${line//"${BASH_REMATCH[0]}"/}; done
    line=${line%$'\r'}
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=$((10#${BASH_REMATCH[1]}))
      if ((terminal)); then
        ((percent != last)) && printf '\r\033[KBuilding the demo: %d %%' "$percent" >&2
        shown=1
        last=$percent
      elif ((percent / 10 * 10 > last)); then
        last=$((percent / 10 * 10))
        echo "Building the demo: $last %" >&2
      fi
    elif [[ -n $line && ! $line =~ ^(halcyone-build-data:\ .*\ bytes\ in\ |Scanning\ dependencies|Consolidate\ compiler) ]]; then
      ((shown)) && printf '\r\033[K' >&2
      printf '%s\n' "$line" >&2
      shown=0
      last=-1
    fi
  done
  ((shown)) && printf '\r\033[K' >&2
  return 0
}

cmake --build "$build" -j "$jobs" "${targets[@]}" -- --no-print-directory 2>&1 | filter
status=${PIPESTATUS[0]}
(( status == 0 )) || echo "The build failed (status $status)." >&2
exit "$status"
