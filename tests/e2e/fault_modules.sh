#!/usr/bin/env bash
# Module 1 of no use to the effects, with music chosen: it is no module at all; or a valid module
# whose order list ends before the position the fourteenth effect waits for (module 2 in its
# place, padded with zeros to its length); or module 1 damaged so that the path it really plays
# never reaches the effects' positions, or reaches them far too late (a jump back, every order
# entry 7Fh, a pattern delay on every row, 1 % of its bytes flipped). The first fourteen effects
# then run on exactly the timeline of a run with music off, and module 2 still plays under the
# credits.
# A run that passes --max-seconds stops with status 1 and a line that says so.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

readonly pack_bytes=2893182 module1_bytes=267992 module2_bytes=173535 rate=22000
image=$(($(stat -c %s "$program") - pack_bytes))

# run NAME KEYS [OPTIONS...]: the demo from $work/NAME/halcyone.exe, its outputs beside it.
run() {
  local name=$1 keys=$2
  shift 2
  local status=0
  (cd "$work/$name" && timeout -k 10 300 "$render" --keys "$keys" --esc-after 2 \
     --timeline timeline.json --wav music.wav "$@" >out.txt 2>err.txt) || status=$?
  [[ $status -ne 124 && $status -ne 137 ]] || fail "$name: the run hung"
  ! sanitizer_report "$work/$name/err.txt" || { cat "$work/$name/err.txt" >&2; fail "$name: sanitizer report"; }
  [[ $status -eq 0 ]] || { tail -n 20 "$work/$name/err.txt" >&2; fail "$name: exit status $status"; }
}
calls_before_credits() { grep -E '"call":([1-9]|1[0-4]),' "$1"; }
# Whether the track holds sound in the second from S seconds on.
sound_from() {
  [[ $(tail -c +$((44 + $2 * rate * 4 + 1)) "$1" | head -c $((rate * 4)) | tr -d '\000' | wc -c) -gt 0 ]]
}

mkdir "$work/music-off"
cp "$program" "$work/music-off/halcyone.exe"
run music-off "2 "

for name in not-a-module too-few-orders jump-back orders-7f delays flipped-1; do
  mkdir "$work/$name"
  cp "$program" "$work/$name/halcyone.exe"
  file=$work/$name/halcyone.exe
  case $name in
    not-a-module)
      printf 'XXXX' | dd of="$file" bs=1 seek=$((image + 1080)) conv=notrunc status=none ;;
    too-few-orders)
      { tail -c "$module2_bytes" "$program"; head -c $((module1_bytes - module2_bytes)) /dev/zero; } |
        dd of="$file" bs=65536 seek="$image" oflag=seek_bytes conv=notrunc status=none ;;
    *) perl "$(dirname "${BASH_SOURCE[0]}")/damage_module.pl" "$name" "$image" "$file" ;;
  esac
  cmp -s "$program" "$file" && fail "$name: the program file is unchanged"
  run "$name" "14"
  grep -q '^{"event":"setup","music_on":1,' "$work/$name/timeline.json" || fail "$name: music was not chosen"
  diff <(calls_before_credits "$work/music-off/timeline.json") \
    <(calls_before_credits "$work/$name/timeline.json") >"$work/$name/diff.txt" ||
    { head -n 20 "$work/$name/diff.txt" >&2; fail "$name: effects 1 to 14 not paced like a run with music off"; }
  credits=$(sed -n 's/^{"event":"enter","call":15,.*"t":\([0-9]*\)\..*/\1/p' "$work/$name/timeline.json")
  [[ -n $credits ]] || fail "$name: the credits never started"
  sound_from "$work/$name/music.wav" $((credits + 1)) || fail "$name: the credits are silent"
  ! sound_from "$work/music-off/music.wav" $((credits + 1)) || fail "music-off: the credits have sound"
  echo "ok: $name: effects 1 to 14 on the clock, module 2 under the credits"
done

status=0
(cd "$work/music-off" && "$render" --keys "2 " --max-seconds 30 >/dev/null 2>limit.txt) || status=$?
[[ $status -eq 1 ]] || fail "--max-seconds 30: exit status $status, not 1"
tail -n 1 "$work/music-off/limit.txt" | grep -q -- '^halcyone-render: machine time passed 30\..*--max-seconds' ||
  fail "--max-seconds 30: said $(tail -n 1 "$work/music-off/limit.txt")"
echo "ok: --max-seconds stops a run with status 1"
