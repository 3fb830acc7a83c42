#!/usr/bin/env bash
# Builds CMake targets and shows one line of progress instead of make's pages: the percentage and
# what is being made, rewritten in place on a terminal. Anything else the build says (a warning,
# an error) is shown as it comes. Usage: scripts/build-progress.sh BUILD_DIR JOBS TARGET...
set -uo pipefail
build=$1 jobs=$2
shift 2
targets=()
for t in "$@"; do targets+=(--target "$t"); done

if [[ -t 2 ]]; then
  filter() {
    local width=$(( $(tput cols 2>/dev/null || echo 80) - 1 ))
    local line shown=0
    while IFS= read -r line; do
      if [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]]; then
        local what=${BASH_REMATCH[2]}
        what=${what#Building CXX object }
        printf '\r\033[K%s' "$(printf 'Building the demo: %3d%%  %s' "${BASH_REMATCH[1]}" "$what" | cut -c1-"$width")" >&2
        shown=1
      elif [[ -n $line ]]; then
        ((shown)) && printf '\r\033[K' >&2
        printf '%s\n' "$line" >&2
        shown=0
      fi
    done
    ((shown)) && printf '\r\033[K' >&2
    return 0
  }
else
  # Not a terminal: a line at each tenth of the way.
  filter() {
    local line last=-1
    while IFS= read -r line; do
      if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
        local p=$(( BASH_REMATCH[1] / 10 * 10 ))
        (( p > last )) && { echo "Building the demo: $p%" >&2; last=$p; }
      elif [[ -n $line ]]; then
        printf '%s\n' "$line" >&2
      fi
    done
    return 0
  }
fi

cmake --build "$build" -j "$jobs" "${targets[@]}" -- --no-print-directory 2>&1 | filter
status=${PIPESTATUS[0]}
(( status == 0 )) || echo "The build failed (status $status)." >&2
exit "$status"
