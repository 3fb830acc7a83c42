#!/usr/bin/env bash
# Eight runs with music started together in one directory, where a file of the user's is named
# "halcyone.tmp": each run copies its modules through a temporary file of its own, so every one
# plays with its music on exactly the timeline of a run alone, and the user's file keeps its bytes
# and its time stamp. Nothing of the runs is left in the directory.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
readonly runs=8

# The reference: one run with music, alone in a directory of its own.
mkdir "$work/alone" "$work/out"
cp "$program" "$work/alone/halcyone.exe"
status=0
(cd "$work/alone" && timeout -k 10 540 "$render" --keys "14" --esc-after 1 \
   --timeline "$work/out/alone.json" >"$work/out/alone.txt" 2>"$work/out/alone.err") || status=$?
[[ $status -eq 0 ]] || { tail -n 20 "$work/out/alone.err" >&2; fail "reference run: exit status $status"; }
grep -q '^{"event":"setup","music_on":1,' "$work/out/alone.json" || fail "reference run: music not on"

shared=$work/shared
mkdir "$shared"
cp "$program" "$shared/halcyone.exe"
printf 'a file of the user'"'"'s own\n' >"$shared/halcyone.tmp"
touch -d '2001-02-03 04:05:06' "$shared/halcyone.tmp"
cp "$shared/halcyone.tmp" "$work/users-file"
stamp=$(stat -c %Y "$shared/halcyone.tmp")

pids=()
for i in $(seq 1 "$runs"); do
  (cd "$shared" && exec timeout -k 10 540 "$render" --keys "14" --esc-after 1 \
     --timeline "$work/out/$i.json" >"$work/out/$i.txt" 2>"$work/out/$i.err") &
  pids+=("$!")
done
for i in $(seq 1 "$runs"); do
  status=0
  wait "${pids[i - 1]}" || status=$?
  ! sanitizer_report "$work/out/$i.err" || { cat "$work/out/$i.err" >&2; fail "run $i: sanitizer report"; }
  [[ $status -eq 0 ]] || { tail -n 20 "$work/out/$i.err" >&2; fail "run $i: exit status $status"; }
  diff "$work/out/alone.json" "$work/out/$i.json" >"$work/out/$i.diff" ||
    { head -n 20 "$work/out/$i.diff" >&2; fail "run $i: not the timeline of a run with music alone"; }
done

cmp -s "$work/users-file" "$shared/halcyone.tmp" || fail "the user's halcyone.tmp was changed"
[[ $(stat -c %Y "$shared/halcyone.tmp") == "$stamp" ]] || fail "the user's halcyone.tmp was touched"
[[ $(ls -A "$shared" | sort | tr '\n' ' ') == "halcyone.exe halcyone.tmp " ]] ||
  fail "the directory holds $(ls -A "$shared" | tr '\n' ' ')"
echo "ok: $runs runs side by side, each on the timeline of a run with music alone; the user's file kept"
