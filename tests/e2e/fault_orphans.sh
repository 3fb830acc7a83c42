#!/usr/bin/env bash
# A renderer killed with SIGKILL while its video's pieces are encoded leaves no process behind:
# the pieces' renderers and their encoders end with it. The pieces directory it could not remove
# is removed by the next run that makes a video in pieces, and a directory whose owner still runs
# is left alone.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
command -v ffmpeg >/dev/null || { echo "SKIP: no ffmpeg" >&2; exit 77; }
victim=
cleanup() {
  [[ -z $victim ]] || kill -KILL "$victim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export TMPDIR=$work/tmp
mkdir "$TMPDIR" "$work/run"
cp "$program" "$work/run/halcyone.exe"
cd "$work/run"

# Every descendant of $1, from /proc (the fourth field of a stat line is the parent).
descendants() {
  local stat rest parent pid
  declare -A children=()
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    pid=${stat#/proc/}; pid=${pid%/stat}
    rest=${rest##*) }
    read -r _ parent _ <<<"$rest"
    children[$parent]+=" $pid"
  done
  local queue=("$1") found=()
  while ((${#queue[@]})); do
    pid=${queue[0]}; queue=("${queue[@]:1}")
    for child in ${children[$pid]:-}; do found+=("$child"); queue+=("$child"); done
  done
  echo "${found[@]}"
}

"$render" --keys 14 --to 60 --video out.mkv --jobs 2 >/dev/null 2>err.txt &
victim=$!
for _ in $(seq 1 2400); do  # the run itself first: a minute or more in a sanitized build
  compgen -G "$TMPDIR/halcyone-pieces-*/run-1" >/dev/null && break
  sleep 0.05
done
compgen -G "$TMPDIR/halcyone-pieces-*/run-1" >/dev/null || fail "no pieces were started"
sleep 0.5
children=$(descendants "$victim")
[[ $(wc -w <<<"$children") -ge 4 ]] || fail "fewer than two renderers with their encoders: $children"
kill -KILL "$victim"
wait "$victim" 2>/dev/null || true
victim=
for _ in $(seq 1 200); do
  left=
  for pid in $children; do [[ -e /proc/$pid ]] && [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) != Z ]] && left+=" $pid"; done
  [[ -z $left ]] && break
  sleep 0.05
done
[[ -z $left ]] || { for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
  fail "processes outlived their killed parent by 10 s:$left"; }
echo "ok: the pieces' renderers and encoders end with the renderer that was killed"

orphans=$(compgen -G "$TMPDIR/halcyone-pieces-*" || true)
[[ -n $orphans ]] || fail "the killed renderer left no pieces directory (nothing to test)"
sleep 60 &
alive=$!
start=$(awk '{print $22}' "/proc/$alive/stat")
mkdir "$TMPDIR/halcyone-pieces-$alive-$start-AAAAAA"
"$render" --keys 14 --to 12 --video again.mkv --jobs 2 >/dev/null 2>err.txt ||
  { cat err.txt >&2; fail "the next run failed"; }
kill "$alive"
for dir in $orphans; do [[ ! -e $dir ]] || fail "the next run left $dir"; done
[[ -d $TMPDIR/halcyone-pieces-$alive-$start-AAAAAA ]] || fail "a running owner's directory was removed"
echo "ok: the next run removes the pieces directories whose owner is gone"
