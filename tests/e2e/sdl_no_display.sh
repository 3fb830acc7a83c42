#!/usr/bin/env bash
# Without a display the machine has no VGA card: the setup ends with its own error and status 1,
# the cursor at the start of a fresh line, and nothing is left behind. One line of the host's on
# standard error, before the setup's text, says that no display was found.
set -euo pipefail
build=${HALCYONE_BUILD_DIR:-$PWD}
if [[ ! -x $build/tools/halcyone || ! -f $build/halcyone.exe ]]; then
  echo "SKIP: no real-time halcyone.exe in $build"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/halcyone.exe" "$work/"
cd "$work"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  ./halcyone.exe </dev/null >console.txt 2>errors.txt || status=$?

# The setup's text as it printed it, then the end of its last line, so that the shell's prompt
# starts on a line of its own.
printf '\r\n* HALCYONE DEMO SETUP V1.00 by TAVO / MARBLEWING *\r\n\r\nFound:\r\n%s\r\n' \
  $'\r\nERROR: This program requires VGA compatible card.' >expected.txt
if ! cmp -s expected.txt console.txt; then
  echo "FAIL: the console shows something else:"; od -c console.txt | head -20; exit 1
fi
[[ $status -eq 1 ]] || { echo "FAIL: exit status $status, not 1"; exit 1; }
[[ $(cat errors.txt) == "halcyone: no display was found (is DISPLAY or WAYLAND_DISPLAY set?)" ]] ||
  { echo "FAIL: unexpected messages:"; cat errors.txt; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  ./halcyone.exe </dev/null >both.txt 2>&1 || true
[[ $(head -n 1 both.txt) == "halcyone: no display was found"* ]] ||
  { echo "FAIL: the host's line does not come first:"; head -n 3 both.txt; exit 1; }
[[ ! -e halcyone.tmp ]] || { echo "FAIL: halcyone.tmp left behind"; exit 1; }
echo "PASS"
