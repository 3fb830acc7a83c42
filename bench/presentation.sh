#!/usr/bin/env bash
# How the window presents real-time play: 60 s (or $1 s) of the demo with music at 22,000 Hz under
# Xvfb with SDL's dummy audio, with --presentation-log; then the pictures shown a second, the
# refreshes dropped and shown twice, the lag of each picture behind its machine time (median, 99th
# percentile) and the drift of machine time against the wall clock.
# Usage: bench/presentation.sh [SECONDS] [BUILD]   (make play or make build first)
set -euo pipefail
seconds=${1:-60}
build=$(cd "${2:-build}" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/halcyone.exe" "$work/"
cd "$work"
mkfifo keys
exec 3<>keys
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" \
  script -qefc "./halcyone.exe --presentation-log shown.tsv" /dev/null <keys >console.txt 2>&1 &
run=$!
for ((i = 0; i < 300; i++)); do grep -q 'Select: ' console.txt 2>/dev/null && break; sleep 0.1; done
printf '1' >&3; sleep 0.5; printf '4' >&3
sleep "$seconds"
printf '\003' >&3
wait "$run" || true
python3 "$bench/presentation_stats.py" shown.tsv
