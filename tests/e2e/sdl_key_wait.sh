#!/usr/bin/env bash
# Time runs on while the setup waits for a key, as on the PC, and does not pile up: after 30 s at
# the last prompt the opening still shows with its titles and lasts its 21 seconds. The window is
# captured 10 s, 19 s and 24 s after the key; each capture is matched against the headless run's
# pictures of 6 s to 28 s of the sequence, and must look most like the opening (which ends at
# 21.2 s) at 10 s and 19 s, and most like the lens animation after it at 24 s.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/window.bash" halcyone-render -- xdotool script import compare convert
render=$build/halcyone-render
fail() {
  echo "FAIL: $*"
  [[ -f console.txt ]] && { echo "--- console"; cat -v console.txt; }
  exit 1
}

# The reference: the sequence in virtual time, ten pictures a second from 6 s to 28 s.
(cd "$work" &&
  timeout 300 "$render" --keys "2 " --png ref --every 7 --from 6 --to 28 >/dev/null 2>&1) ||
  fail "the headless reference run failed"
# Refresh n starts at n x 14.268 ms + 13.09 ms.
frame_time() { awk -v n="$1" 'BEGIN { printf "%.2f", (n * 14268000 + 13090000) / 1e9 }'; }

mkfifo keys
exec 3<>keys
SHELL=/bin/bash script -qefc './halcyone.exe 2>errors.txt' /dev/null <keys >console.txt 2>&1 &
run_pid=$!
for ((i = 0; i < 600; i++)); do grep -q 'Select: ' console.txt 2>/dev/null && break; sleep 0.1; done
printf '2' >&3
for ((i = 0; i < 600; i++)); do grep -q 'continue' console.txt 2>/dev/null && break; sleep 0.1; done
grep -q 'continue' console.txt || fail "no key prompt"
sleep 30
printf ' ' >&3
key_at=$(date +%s.%N)

window=
for ((i = 0; i < 100; i++)); do
  window=$(xdotool search --onlyvisible --name '^HALCYONE' 2>/dev/null | head -1) || true
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || fail "no window"

# Captures at these seconds after the key, scaled to the VGA's 320 x 200.
for at in 10 19 24; do
  sleep "$(awk -v k="$key_at" -v a="$at" -v now="$(date +%s.%N)" 'BEGIN { d = k + a - now; print (d > 0 ? d : 0) }')"
  timeout 30 import -window "$window" "capture-$at.png" 2>/dev/null || fail "no capture at $at s"
  convert "capture-$at.png" -resize '320x200!' "small-$at.png"
done

# One pass over all the pictures per capture: the mean squared difference to each, in file order.
# The root of the mean over 65535 is the normalised RMSE that ImageMagick's compare reports.
refs=(ref/frame-*.png)
for at in 10 19 24; do
  convert "small-$at.png" null: "${refs[@]}" -compose difference -layers composite \
    -evaluate pow 2 -format '%[mean]\n' info: >"errors-$at.txt" || fail "no comparison at $at s"
  [[ $(wc -l <"errors-$at.txt") -eq ${#refs[@]} ]] || fail "a comparison at $at s is missing"
  read -r best best_error < <(awk 'NR == 1 || $1 < min { min = $1; n = NR }
    END { print n, sqrt(min / 65535) }' "errors-$at.txt")
  n=$(basename "${refs[best - 1]}" .png)
  n=$((10#${n#frame-}))
  seen=$(frame_time "$n")
  echo "after $at s: looks most like the sequence at $seen s (RMSE $best_error)"
  if ((at < 21)); then
    awk -v s="$seen" 'BEGIN { exit !(s < 21.2) }' ||
      fail "$at s after the key the opening is over (the window shows the sequence at $seen s)"
  else
    awk -v s="$seen" 'BEGIN { exit !(s >= 21.2) }' ||
      fail "$at s after the key the opening still shows (the sequence at $seen s)"
  fi
done

kill -INT "$run_pid" 2>/dev/null || true
for ((i = 0; i < 200; i++)); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && fail "the run goes on 20 s after SIGINT"
wait "$run_pid" 2>/dev/null || true
run_pid=
echo "PASS"
