#!/usr/bin/env bash
# What the renderer writes never destroys a file it should not, and a failed write is found at
# once. An output that names the program file, or that is another output of the same run, is
# refused before anything is opened; a run refused for another output leaves an existing file as
# it was. A closed pipe on any output ends the run with status 1 (not by SIGPIPE) and leaves no
# side file. On a full disk (a 1 MB tmpfs, where this test may mount one) the first failed write
# stops the run at once with one line naming the output, and a WAV cut short has a header that
# matches its length.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
small=
cleanup() {
  [[ -z $small ]] || umount "$small" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dir=$work/run
mkdir "$dir"
cp "$program" "$dir/halcyone.exe"
cd "$dir"

# option VALUE [more options] | what the refusal's line says
refusals=(
  "--timeline halcyone.exe|--timeline halcyone.exe: is the program file"
  "--frame-log ./halcyone.exe|--frame-log ./halcyone.exe: is the program file"
  "--wav ../run/halcyone.exe|--wav ../run/halcyone.exe: is the program file"
  "--contact-sheet halcyone.exe|--contact-sheet halcyone.exe: is the program file"
  "--video link.mkv|--video link.mkv: is the program file"
  "--timeline a.txt --frame-log ./a.txt|--frame-log ./a.txt: is also the output of --timeline"
  "--wav same.wav --video same.mkv|--video same.mkv: is also the output of --wav"
)
ln -s halcyone.exe link.mkv
ln -s same.wav same.mkv  # not there yet: the same path once resolved
for entry in "${refusals[@]}"; do
  IFS='|' read -r options said <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  "$render" --keys 14 --to 1 $options >/dev/null 2>err.txt || status=$?
  [[ $status -eq 64 ]] || fail "$options: status $status, not 64"
  grep -qxF "halcyone-render: $said" err.txt || fail "$options: said $(cat err.txt)"
  cmp -s "$program" halcyone.exe || fail "$options: the program file changed"
  [[ ! -e a.txt && ! -e same.wav ]] || fail "$options: an output was made"
  [[ -z $(find . -name '*.new-*') ]] || fail "$options: a side file was left"
done
echo "ok: outputs naming the program file or each other are refused before anything is opened"

echo "keep" >keep.txt
status=0
"$render" --keys 14 --timeline keep.txt --png /proc/version/frames >/dev/null 2>err.txt || status=$?
[[ $status -eq 64 ]] || fail "a refused run: status $status"
[[ $(cat keep.txt) == keep ]] || fail "a refused run cut keep.txt short"
"$render" --keys 14 --to 2 --timeline keep.txt >/dev/null 2>err.txt
grep -q '"event":"enter","call":1,' keep.txt || fail "a run that ran did not write its timeline"
[[ -z $(find . -name '*.new-*') ]] || fail "a side file was left after a run"
echo "ok: an existing output is replaced only by a run that writes it"

# Closed pipes, whose reader has gone before the first write: the program's console, the error
# stream with the progress bar, a timeline.
closed_pipe() {  # stdout|both COMMAND...
  perl -e 'pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die;
           if (shift eq "both") { open(STDERR, ">&", $w) or die }
           exec { $ARGV[0] } @ARGV or die' "$@"
}
pipes=(
  "--to 30|stdout"
  "--to 30 --video piped.mkv --progress|both"
  "--to 30 --timeline /dev/stdout|stdout"
)
for entry in "${pipes[@]}"; do
  IFS='|' read -r options which <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  closed_pipe "$which" "$render" --keys 14 $options 2>err.txt || status=$?
  [[ $status -eq 1 ]] || fail "$options into a closed pipe: status $status, not 1"
  ! sanitizer_report err.txt || { cat err.txt >&2; fail "$options: sanitizer report"; }
  [[ $which == both ]] || [[ $(grep -c '' err.txt) -ge 1 && $(tail -n 1 err.txt) == *"Broken pipe" ]] ||
    fail "$options: said $(tail -n 1 err.txt)"
  [[ -z $(find . -name 'piped.mkv*') && ! -e halcyone.tmp ]] || fail "$options: files left: $(ls)"
done
echo "ok: a closed pipe ends the run with status 1 and leaves nothing"

small=$work/small
mkdir "$small"
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  small=
  echo "note: cannot mount a tmpfs here: the full-disk cases are skipped" >&2
  exit 0
fi
status=0
"$render" --keys 14 --png "$small/frames" >/dev/null 2>err.txt || status=$?
[[ $status -eq 1 ]] || fail "--png on a full disk: status $status"
grep -qE "^halcyone-render: --png $small/frames/frame-[0-9]+\.png: No space left on device$" err.txt ||
  fail "--png on a full disk said $(tail -n 2 err.txt)"
[[ $(grep -c 'No space' err.txt) -eq 1 ]] || fail "--png on a full disk: more than one line"
! grep -q 'call 2 ' err.txt || fail "--png on a full disk: the run went on"
rm -rf "${small:?}"/*
status=0
"$render" --keys 14 --wav "$small/music.wav" >/dev/null 2>err.txt || status=$?
[[ $status -eq 1 ]] || fail "--wav on a full disk: status $status"
grep -qx "halcyone-render: --wav $small/music.wav: No space left on device" err.txt ||
  fail "--wav on a full disk said $(tail -n 2 err.txt)"
size=$(stat -c %s "$small/music.wav")
header=$(od -An -tu4 -j40 -N4 "$small/music.wav" | tr -d ' ')
riff=$(od -An -tu4 -j4 -N4 "$small/music.wav" | tr -d ' ')
(( size > 44 && header + 44 == size && riff + 8 == size )) ||
  fail "--wav cut short: $size bytes, its header says $header of data"
echo "ok: a full disk stops the run at its first failed write; the WAV's header matches its length"
