#!/usr/bin/env bash
# The demo as a person meets it, under a virtual X display with SDL's dummy audio: the setup is
# answered on a terminal, the window shows the first effect at 4:3 between black bars, F12 writes
# both screenshots, Ctrl+C ends the run with status 130, the terminal's modes are back and no
# temporary file is left. Then, with the keys piped in, the end of the input ends the run with
# status 2.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/window.bash" -- xdotool script import identify

fail() {
  echo "FAIL: $*"
  for f in console.txt errors.txt; do [[ -f $f ]] && { echo "--- $f"; cat -v "$f"; }; done
  exit 1
}
# Polls a condition for up to a minute.
wait_for() {
  local what=$1
  shift
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
menus_shown() { [[ $(grep -c 'Select: ' console.txt 2>/dev/null) -ge $1 ]]; }
# The largest channel value in a region of an X capture, 0..255.
region_max() { identify -format '%[fx:int(255*maxima)]' "$1[$2]"; }

# --- The setup on a pseudo-terminal, the window, a screenshot, Ctrl+C --------------------------
mkfifo keys
exec 3<>keys  # held open, so that the terminal's input never ends
SHELL=/bin/bash script -qefc \
  'trap : INT; stty -g >stty.before; ./halcyone.exe 2>errors.txt; echo $? >status; stty -g >stty.after' \
  /dev/null <keys >console.txt 2>&1 &
run_pid=$!

wait_for "the music menu" menus_shown 1
printf '1' >&3
wait_for "the rate menu" menus_shown 2
printf '4' >&3

window=
find_window() { window=$(xdotool search --onlyvisible --name '^HALCYONE' 2>/dev/null | head -1); [[ -n $window ]]; }
wait_for "the window" find_window

# A window wider than 4:3: the picture is 667 x 500 in the middle, with bars of 166 and 167.
xdotool windowsize "$window" 1000 500
sized() { xdotool getwindowgeometry "$window" | grep -q 'Geometry: 1000x500'; }
wait_for "the window to take its new size" sized

# The first effect fills the 4:3 rectangle; the bars stay black.
framed() {
  import -window "$window" capture.png 2>/dev/null || return 1
  [[ $(identify -format '%wx%h' capture.png) == 1000x500 ]] || return 1
  [[ $(region_max capture.png 166x500+0+0) -eq 0 ]] || return 1
  [[ $(region_max capture.png 167x500+833+0) -eq 0 ]] || return 1
  [[ $(region_max capture.png 663x496+168+2) -gt 0 ]]
}
wait_for "the first effect at 4:3 between black bars" framed

xdotool windowfocus --sync "$window" key F12
shots() { [[ -f halcyone-0001.png && -f halcyone-0001-4x3.png ]] && grep -q 'screenshot' errors.txt; }
wait_for "the screenshots" shots
[[ $(identify -format '%wx%h' halcyone-0001.png) == 320x200 ]] || fail "the VGA screenshot is not 320 x 200"
[[ $(identify -format '%wx%h' halcyone-0001-4x3.png) == 1600x1200 ]] || fail "the 4:3 screenshot is not 1600 x 1200"

printf '\003' >&3
ended() { [[ -s status ]] && ! kill -0 "$run_pid" 2>/dev/null; }
wait_for "the end of the run" ended
run_pid=
[[ $(cat status) == 130 ]] || fail "Ctrl+C ended the run with status $(cat status), not 130"
cmp -s stty.before stty.after || fail "the terminal's modes are not back: $(cat stty.before) / $(cat stty.after)"
[[ ! -e halcyone.tmp ]] || fail "halcyone.tmp left behind"
gone() { ! xdotool search --name '^HALCYONE' >/dev/null 2>&1; }
wait_for "the window to close" gone

# --- Keys from a pipe: at its end the run stops with status 2 ----------------------------------
status=0
printf '2' | ./halcyone.exe >console.txt 2>errors.txt || status=$?
[[ $status -eq 2 ]] || fail "the end of the input ended the run with status $status, not 2"
grep -q 'standard input' errors.txt || fail "no message about the end of the input"
[[ ! -e halcyone.tmp ]] || fail "halcyone.tmp left behind"
echo "PASS"
