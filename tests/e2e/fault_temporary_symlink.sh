#!/usr/bin/env bash
# A "halcyone.tmp" that is a symbolic link is never followed: through both module copies of a
# whole run with music chosen, a file it points at keeps its bytes, a missing file it points at
# is not brought into being, and the link itself stays as it was. The demo still plays to the end.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# name | where the link points (relative to the run's directory)
cases=(
  "link-to-a-file-beside-it|notes.txt"
  "link-to-a-file-elsewhere|../elsewhere/precious.bin"
  "dangling-link|../elsewhere/not-there"
)
mkdir "$work/elsewhere"
printf 'the user'"'"'s own notes\n' >"$work/notes.txt"
head -c 4096 "$program" >"$work/elsewhere/precious.bin"

for entry in "${cases[@]}"; do
  IFS='|' read -r name target <<<"$entry"
  dir=$work/$name
  mkdir "$dir"
  cp "$program" "$dir/halcyone.exe"
  cp "$work/notes.txt" "$dir/notes.txt"
  ln -s "$target" "$dir/halcyone.tmp"
  resolved=$dir/$target
  if [[ -e $resolved ]]; then
    cp "$resolved" "$work/$name.before"
    stamp=$(stat -c %Y "$resolved")
  fi

  status=0
  (cd "$dir" && timeout -k 10 540 "$render" --keys "14" --esc-after 1 \
     --timeline "$work/$name.json" >"$work/$name.out" 2>"$work/$name.err") || status=$?
  [[ $status -ne 124 && $status -ne 137 ]] || fail "$name: the run hung"
  ! sanitizer_report "$work/$name.err" || { cat "$work/$name.err" >&2; fail "$name: sanitizer report"; }
  [[ $status -eq 0 ]] || { tail -n 20 "$work/$name.err" >&2; fail "$name: exit status $status"; }
  grep -q '^{"event":"exit",.*"status":0}' "$work/$name.json" || fail "$name: no normal end"
  [[ $(grep -c '^{"event":"return"' "$work/$name.json") -eq 15 ]] || fail "$name: not all effects ran"

  [[ -L $dir/halcyone.tmp && $(readlink "$dir/halcyone.tmp") == "$target" ]] ||
    fail "$name: the link was replaced or removed"
  if [[ -f $work/$name.before ]]; then
    cmp -s "$work/$name.before" "$resolved" || fail "$name: written through the link"
    [[ $(stat -c %Y "$resolved") == "$stamp" ]] || fail "$name: the link's target was touched"
  else
    [[ ! -e $resolved ]] || fail "$name: the link's missing target was created"
  fi
  cmp -s "$work/notes.txt" "$dir/notes.txt" || fail "$name: a file beside the link changed"
  [[ $(ls -A "$dir" | sort | tr '\n' ' ') == "halcyone.exe halcyone.tmp notes.txt " ]] ||
    fail "$name: the directory holds $(ls -A "$dir" | tr '\n' ' ')"
  echo "ok: $name: never followed, the demo played to the end"
done
