#!/usr/bin/env python3
"""Figures of a presentation log (halcyone.exe --presentation-log, the page's ?presentation-log):
one line a picture shown, tab-separated nanoseconds: the wall time, the refresh, its machine time,
and the pacing clock (the machine time being seen and heard) when it was shown."""
import statistics
import sys

rows = [tuple(int(float(v)) for v in line.split('\t')) for line in open(sys.argv[1]) if line.strip()]
if len(rows) < 10:
    sys.exit('too few pictures shown')
rows = rows[len(rows) // 20:]  # the first moments settle the window and the sound
wall = [r[0] for r in rows]
frame = [r[1] for r in rows]
shown = [r[2] for r in rows]
seen = [r[3] for r in rows]
span = (wall[-1] - wall[0]) / 1e9
steps = [b - a for a, b in zip(frame, frame[1:])]
lag = sorted((s - m) / 1e6 for s, m in zip(seen, shown))
drift = ((shown[-1] - shown[0]) - (wall[-1] - wall[0])) / (wall[-1] - wall[0]) * 100
print(f'pictures shown a second: {len(rows) / span:.1f} (refreshes: {(frame[-1] - frame[0]) / span:.1f} a second)')
print(f'refreshes never shown: {sum(s - 1 for s in steps if s > 1)}; shown twice: {sum(1 for s in steps if s <= 0)}')
print(f'lag of the picture behind its machine time: median {statistics.median(lag):.1f} ms, '
      f'99th percentile {lag[int(len(lag) * 0.99)]:.1f} ms')
print(f'machine time against the wall clock: {drift:+.2f} %')
