#!/usr/bin/env bash
# How the window presents real-time play: 60 s (or $1 s) of the demo with music at 22,000 Hz under
# Xvfb with SDL's dummy audio, with --presentation-log; then the pictures shown a second, the
# refreshes dropped and shown twice, the lag of each picture behind its machine time (median, 99th
# percentile) and the drift of machine time against the wall clock.
# Usage: bench/presentation.sh [SECONDS] [BUILD]   (make play or make build first)
set -euo pipefail
seconds=${1:-60}
build=$(cd "${2:-build}" && pwd)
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
python3 - shown.tsv <<'PY'
import statistics, sys
rows = [tuple(map(int, l.split('\t'))) for l in open(sys.argv[1]) if l.strip()]
if len(rows) < 10: sys.exit('too few pictures shown')
rows = rows[len(rows) // 20:]  # the window settles first
wall = [r[0] for r in rows]; frame = [r[1] for r in rows]; t = [r[2] for r in rows]; seen = [r[3] for r in rows]
span = (wall[-1] - wall[0]) / 1e9
steps = [b - a for a, b in zip(frame, frame[1:])]
lag = sorted((s - m) / 1e6 for s, m in zip(seen, t))
drift = ((t[-1] - t[0]) - (wall[-1] - wall[0])) / (wall[-1] - wall[0]) * 100
print(f'pictures shown a second: {len(rows) / span:.1f} (refreshes: {(frame[-1] - frame[0]) / span:.1f} a second)')
print(f'refreshes never shown: {sum(s - 1 for s in steps if s > 1)}; shown twice: {sum(1 for s in steps if s == 0)}')
print(f'lag of the picture behind its machine time: median {statistics.median(lag):.1f} ms, '
      f'99th percentile {lag[int(len(lag) * 0.99)]:.1f} ms')
print(f'machine time against the wall clock: {drift:+.2f} %')
PY
