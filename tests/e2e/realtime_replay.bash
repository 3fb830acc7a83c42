# What the window showed is the virtual-time run: the real-time program runs with --record and
# --frame-log, and halcyone-render --replay of the recording must give its frame log byte for
# byte. Shared by the realtime_replay_*.sh checks, each a scenario with music on or off:
#   source realtime_replay.bash stall|credits|seek music|quiet [busy]
# stall:   10 s at the last setup prompt, a stop of 3 s (SIGSTOP, SIGCONT) in the first effect,
#          Ctrl+C about 25 s after the start.
# credits: --start 362, Space held 2 s in the credits, then L and Esc.
# seek:    the setup answered by --keys, --start 20, then the viewer's keys: the next effect,
#          10 s forward, the previous effect (a seek back), a pause with three steps, 10 s back,
#          Ctrl+C.
# busy:    a busy loop on every core beside the run.
scenario=$1 music=$2 busy=${3:-}
source "$(dirname "${BASH_SOURCE[0]}")/window.bash" halcyone-render -- xdotool script
render=$build/halcyone-render
# A sanitized build runs the 362 s before the credits, and their replay, many times slower than
# the optimised one: longer than the check may take. The stall scenario covers it there.
if [[ $scenario == credits ]] && ldd "$render" 2>/dev/null | grep -q libasan; then
  echo "SKIP: the credits scenario takes too long in a sanitized build"
  exit 77
fi
fail() {
  echo "FAIL ($scenario, $music${busy:+, $busy}): $*"
  for f in console.txt errors.txt; do [[ -f $f ]] && { echo "--- $f"; cat -v "$f" | tail -20; }; done
  exit 1
}
wait_for() {  # FILE TEXT SECONDS
  for ((i = 0; i < $3 * 10; i++)); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

busy_pids=()
if [[ $busy == busy ]]; then
  for ((c = 0; c < $(nproc); c++)); do (while :; do :; done) & busy_pids+=($!); done
fi
stop_busy() { for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap 'stop_busy; cleanup' EXIT

# The recording's path is this check's own, so that the program is found among those of the
# checks running beside it.
options=(--record "$work/run.txt" --frame-log frames.tsv)
[[ $scenario == credits ]] && options+=(--start 362 --presentation-log shown.tsv)
if [[ $scenario == seek ]]; then
  [[ $music == music ]] && options+=(--keys 14) || options+=(--keys 2)
  options+=(--start 20)
fi
mkfifo keys
exec 3<>keys
started=$(date +%s)
SHELL=/bin/bash script -qefc "./halcyone.exe ${options[*]} 2>errors.txt" /dev/null <keys \
  >console.txt 2>&1 &
run_pid=$!
wait_for console.txt 'Select: ' 60 || fail "no setup"
if [[ $scenario == seek ]]; then
  # The command line answered the setup; the quiet run's key prompt is the terminal's still.
  last=' '
  [[ $music == music ]] && last=
elif [[ $music == music ]]; then
  printf '1' >&3
  wait_for console.txt 'Replay-Rate' 20 || fail "no rate menu"
  last='4'
else
  printf '2' >&3
  wait_for console.txt 'continue' 20 || fail "no key prompt"
  last=' '
fi
[[ $scenario == stall ]] && sleep 10
[[ -n $last ]] && printf '%s' "$last" >&3
program=
for ((i = 0; i < 100; i++)); do
  program=$(pgrep -f "^./halcyone.exe --record $work/run.txt" | head -1) || true
  [[ -n $program ]] && break
  sleep 0.1
done
[[ -n $program ]] || fail "no program"
window=
for ((i = 0; i < 600; i++)); do
  # This program's own window, should another check's share the display.
  window=$(xdotool search --onlyvisible --pid "$program" --name '^HALCYONE' 2>/dev/null | head -1) || true
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || fail "no window"

if [[ $scenario == stall ]]; then
  sleep 2
  kill -STOP "$program"
  sleep 3
  kill -CONT "$program"
  sleep "$(( started + 25 - $(date +%s) > 0 ? started + 25 - $(date +%s) : 0 ))"
  printf '\003' >&3  # Ctrl+C on the terminal
elif [[ $scenario == seek ]]; then
  wait_for errors.txt 'playing on in real time' 120 || fail "the later start never came"
  press() { xdotool windowfocus --sync "$window" key "$1"; sleep "$2"; }
  title() { xdotool getwindowname "$window"; }
  # The title's time in seconds, and its effect's number.
  title_seconds() {
    [[ $(title) =~ \ -\ ([0-9]+):([0-9]{2})$ ]] || return 1
    echo $((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
  }
  title_effect() { [[ $(title) =~ ^HALCYONE\ -\ ([0-9]+)/15 ]] && echo "${BASH_REMATCH[1]}"; }
  # Until the title says what is asked (a seek runs as fast as the build does): CONDITION SECONDS.
  until_title() {
    for ((i = 0; i < $2 * 10; i++)); do eval "$1" && return 0; sleep 0.1; done
    return 1
  }
  # The next effect runs on to its call; its number is in the title.
  before=$(title_effect || echo 0)
  press F6 0
  until_title '[[ $(title_effect) -gt $before ]]' 120 || fail "after F6 the title says '$(title)'"
  [[ $(title) =~ ^HALCYONE\ -\ ([0-9]+)/15\ .+\ -\ [0-9]+:[0-9]{2}$ ]] || fail "the title says '$(title)'"
  effect=${BASH_REMATCH[1]}
  sleep 1
  at=$(title_seconds)
  press F8 0
  until_title '[[ $(title_seconds) -ge $((at + 10)) ]]' 120 || fail "after F8 the title says '$(title)'"
  sleep 1
  at=$(title_seconds)
  press F5 0  # the start of the effect before: a seek back
  until_title '[[ $(title_seconds) -lt $at ]]' 120 || fail "after F5 the title says '$(title)'"
  [[ $(title) == "HALCYONE - $((effect - 1))/15 "* || $(title) == "HALCYONE - $effect/15 "* ]] ||
    fail "after F5 the title says '$(title)'"
  sleep 2
  press F9 1
  for _ in 1 2 3; do press F10 0.3; done
  press F9 2
  at=$(title_seconds)
  press F7 0
  # 10 s back, or to the first effect's start if that is nearer.
  until_title '[[ $(title_seconds) -lt $at ]]' 120 || fail "after F7 the title says '$(title)'"
  sleep 2
  printf '\003' >&3
else
  wait_for errors.txt 'playing on in real time' 300 || fail "the later start never came"
  # The credits start at 368 s: wait until the window has shown a second of them, however slowly
  # the machine runs.
  for ((i = 0; i < 600; i++)); do
    shown=$(tail -n 1 shown.tsv 2>/dev/null | cut -f 3)
    [[ -n $shown && $shown -ge 369000000000 ]] && break
    sleep 0.1
  done
  [[ -n $shown && $shown -ge 369000000000 ]] || fail "the credits were never shown"
  xdotool windowfocus --sync "$window" keydown space
  sleep 2
  xdotool windowfocus --sync "$window" keyup space
  sleep 0.5
  xdotool windowfocus --sync "$window" key l
  sleep 0.5
  xdotool windowfocus --sync "$window" key Escape
fi
for ((i = 0; i < 600; i++)); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && fail "the program did not end"
run_pid=
stop_busy

grep -q '^end ' run.txt || fail "the recording has no end"
if [[ $scenario == credits ]]; then
  grep -q '^port .* 0x39$' run.txt || fail "no Space in the recording"
  grep -q '^port .* 0xb9$' run.txt || fail "no release of Space in the recording"
  grep -q '^end .* exit 0$' run.txt || fail "the run did not end by Esc"
  awk -F'\t' '$3 == 15 { found = 1 } END { exit !found }' frames.tsv || fail "no credits were shown"
else
  grep -q '^end .* stop 130 interrupt$' run.txt || fail "the run did not end by Ctrl+C"
fi
if [[ $scenario == seek ]]; then
  [[ $(grep -c '^seek ' run.txt) -ge 2 ]] || fail "the seeks back are not in the recording"
  grep -q '^# seek forward ' run.txt || fail "the seek forward is not in the recording"
fi
timeout 300 "$render" --replay run.txt --frame-log replayed.tsv >/dev/null 2>render.txt ||
  [[ $(tail -1 run.txt) == *" stop "* ]] || fail "the replay failed: $(cat render.txt)"
grep -q 'does not match' render.txt && fail "$(cat render.txt)"
cmp -s frames.tsv replayed.tsv || {
  diff frames.tsv replayed.tsv | head -5
  fail "the replay's frame log differs from what the window ran ($(wc -l <frames.tsv) and $(wc -l <replayed.tsv) lines)"
}
# With seeks back the machines count their refreshes anew: every picture of every stretch is kept.
if [[ $scenario == seek ]]; then
  mkdir pictures
  timeout 300 "$render" --replay run.txt --png pictures --every 25 >/dev/null 2>>render.txt ||
    [[ $(tail -1 run.txt) == *" stop "* ]] || fail "the replay's pictures failed: $(tail -3 render.txt)"
  wanted=$(awk -F'\t' 'NR > 1 && $1 % 25 == 0' frames.tsv | wc -l)
  written=$(find pictures -name 'frame-*.png' | wc -l)
  [[ $written -eq $wanted ]] || fail "the replay wrote $written pictures of $wanted"
fi
# With music and seeks: the sound of every stretch that was played is the whole run's at the same
# machine times (to an audio frame or two, where a stretch's sound starts anew), never silent.
if [[ $scenario == seek && $music == music ]]; then
  timeout 300 "$render" --replay run.txt --wav replayed.wav >/dev/null 2>>render.txt ||
    [[ $(tail -1 run.txt) == *" stop "* ]] || fail "the replay's sound failed: $(tail -3 render.txt)"
  to=$(awk -F'\t' 'NR > 1 && $2 > m { m = $2 } END { print m + 1 }' frames.tsv)
  # The whole run: the first machine's inputs (the setup's keys at the times they came), heard
  # from the start.
  awk '/^seek /{ exit } $1 != "start" && $1 != "end"' run.txt >whole.txt
  timeout 300 "$render" --replay whole.txt --to "$to" --wav whole.wav >/dev/null 2>>render.txt ||
    fail "the whole run's sound failed: $(tail -3 render.txt)"
  rate=$(od -An -t u4 -j 24 -N 4 whole.wav | tr -d ' ')
  start=$(awk '$1 == "start" { print $2 }' run.txt)
  # Each stretch, three pictures in from its ends (and the first from the start on): the audio
  # frames of its pictures in the replay's track, and those of its first machine frame in the
  # whole run's.
  stretches=$(awk -F'\t' -v start="${start:-0}" -v rate="$rate" '
    function slot(k) { return int(k * 800 * 449 / 25175000 * rate + 0.5) }
    function flush() {
      a = first + 3; b = j - 3
      while (n == 0 && a < b && t[a] < start + 0.05) a++
      if (a < b) print slot(a), slot(b), slot(f[a])
      n++
    }
    NR == 1 { next }
    { j = NR - 2; f[j] = $1; t[j] = $2 + 0
      if (j > 0 && t[j] < t[j - 1]) { flush(); first = j } }
    END { j++; flush() }' frames.tsv)
  [[ $(wc -l <<<"$stretches") -ge 3 ]] || fail "fewer than three stretches in the frame log"
  while read -r r0 r1 w0; do
    bytes=$((4 * (r1 - r0)))
    cmp -s -i "$((44 + 4 * r0)):0" -n "$bytes" replayed.wav /dev/zero &&
      fail "the replay's sound is silent in audio frames $r0..$r1"
    same=
    for ((s = -2; s <= 2; s++)); do
      cmp -s -i "$((44 + 4 * r0)):$((44 + 4 * (w0 + s)))" -n "$bytes" replayed.wav whole.wav &&
        { same=1; break; }
    done
    [[ -n $same ]] || fail "the replay's sound in audio frames $r0..$r1 is not the whole run's"
  done <<<"$stretches"
fi
echo "PASS ($scenario, $music${busy:+, $busy}): $(($(wc -l <frames.tsv) - 1)) refreshes, the same in the replay"
