#!/usr/bin/env bash
# The whole sequence on the headless host, with music off and on, with 4 MB and with 3,100 KB of
# extended memory: fifteen calls, each
# at its stream position, each returning at its music position; and a machine with too little
# extended memory stopped by the setup. Runs from the build directory.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
run_in_work
field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^,\"}]*\).*/\1/p" <<<"$2"; }

banner=$'\r\n* HALCYONE DEMO SETUP V1.00 by TAVO / MARBLEWING *\r\n\r\nFound:\r\n'
found=$'VGA compatible card.\r\n386 (or higher) Procesor.\r\nXMS Driver.\r\n'
music_menu=$'\r\n1 - SOUND BLASTER MUSIC (autodetect)\r\n2 - NO MUSIC\r\nSelect: '
rate_menu=$'\r\n\r\nSelect Replay-Rate:\r\n1 - 10000 Hz\r\n2 - 14000 Hz\r\n3 - 18000 Hz\r\n4 - 22000 Hz\r\nSelect: '
no_music=$'\r\n\r\nWARING!: All effects in DEMO is synchronized with music.\r\n(they maybe going too long or too short)\r\nPresss any key to continue...'

entries=(run_opening_animation run_lens_animation run_spinning_tiles run_sliding_cube
         run_still_picture run_word_cards run_bordered_animation run_lit_cube run_dot_landscape
         run_spotlit_logo run_square_tunnel run_square_tunnel run_square_tunnel
         run_closing_lens_animation run_credits_scroller)
# Stream positions (behind the load image) when each call starts and when it returns.
enter_at=(267992 741981 1212254 1223027 1233800 1277916 1283121 1439265 1440171 1506475
          1507441 1507441 1507441 1507441 2893182)
return_at=(741981 1212254 1223027 1233800 1277916 1283121 1439265 1440171 1506475 1507441
           1507441 1507441 1507441 2719647 2893182)
# The order at which each of calls 1 to 14 ends.
end_order=(3 5 7 10 12 22 26 32 40 42 44 46 48 0)

check_run() {
  local name=$1 keys=$2 music_on=$3 expected_out=$4 memory_class=${5:-4}
  local -a machine=()
  ((memory_class == 4)) || machine=(--xms-kb 3100)
  local timeline="$name.jsonl" status=0
  # --to only keeps a run that never ends from hanging; it is far behind the end of the sequence.
  "$render" "${machine[@]}" --keys "$keys" --esc-after 2 --to 1800 --timeline "$timeline" >"$name.out" \
    2>"$name.err" || status=$?
  [[ $status -eq 0 ]] || fail "$name: exit status $status ($(tail -1 "$name.err"))"
  printf '%s' "$expected_out" | cmp -s - "$name.out" || fail "$name: the setup's text differs"
  [[ ! -e halcyone.tmp ]] || fail "$name: halcyone.tmp left behind"

  mapfile -t lines <"$timeline"
  [[ ${#lines[@]} -eq 32 ]] || { fail "$name: ${#lines[@]} timeline lines, not 32"; return; }
  [[ ${lines[0]} == "{\"event\":\"setup\",\"music_on\":$music_on,\"rate\":22000,\"memory_class\":$memory_class}" ]] ||
    fail "$name: setup line ${lines[0]}"
  local i
  for ((i = 0; i < 15; i++)); do
    local enter=${lines[$((1 + 2 * i))]} leave=${lines[$((2 + 2 * i))]} call=$((i + 1))
    [[ $(field event "$enter") == enter && $(field event "$leave") == return ]] ||
      fail "$name: call $call events: $enter / $leave"
    [[ $(field call "$enter") == "$call" && $(field call "$leave") == "$call" ]] ||
      fail "$name: call $call out of order"
    [[ $(field entry "$enter") == "${entries[$i]}" ]] || fail "$name: call $call is $(field entry "$enter")"
    [[ $(field stream "$enter") == "${enter_at[$i]}" ]] ||
      fail "$name: call $call starts at stream $(field stream "$enter"), not ${enter_at[$i]}"
    [[ $(field stream "$leave") == "${return_at[$i]}" ]] ||
      fail "$name: call $call returns at stream $(field stream "$leave"), not ${return_at[$i]}"
    if ((i < 13)); then
      [[ $(field order "$leave") == "${end_order[$i]}" ]] ||
        fail "$name: call $call returns at order $(field order "$leave"), not ${end_order[$i]}"
    elif ((i == 13)); then
      # It ends on order 0, then fades for 200 refreshes: on the music clock, which goes on
      # counting from row 59 or later, that carries the order to 1.
      (($(field order "$leave") <= 1)) ||
        fail "$name: call 14 returns at order $(field order "$leave"), not 0 or 1"
    fi
  done
  (($(field row "${lines[2]}") >= 1)) || fail "$name: call 1 returns at row 0"
  (($(field row "${lines[10]}") >= 1)) || fail "$name: call 5 returns at row 0"
  (($(field handover "${lines[14]}") != 0)) || fail "$name: call 7 hands over no block"
  (($(field handover "${lines[28]}") != 0)) || fail "$name: call 14 hands over no block"
  [[ $(field event "${lines[31]}") == exit && $(field status "${lines[31]}") == 0 ]] ||
    fail "$name: last line ${lines[31]}"
}

check_run music_off "2 " 0 "$banner$found$music_menu$no_music"
check_run music_on "14" 1 "$banner$found$music_menu$rate_menu"
# 3,100 KB of extended memory: the warning, and the closing effects keep one picture.
warning=$'\r\nWARING!: DEMO requires 2 MB RAM (but some effects requires 4 MB RAM)\r\n'
check_run music_off_class_2 "2 " 0 "$banner$found$warning$music_menu$no_music" 2
check_run music_on_class_2 "14" 1 "$banner$found$warning$music_menu$rate_menu" 2

status=0
"$render" --keys "2 " --xms-kb 999 >small.out 2>small.err || status=$?
[[ $status -eq 1 ]] || fail "999 KB of extended memory: exit status $status, not 1"
printf '%s' "$banner$found"$'\r\nERROR: This DEMO requires 2 MB RAM (there is not enough memory).' |
  cmp -s - small.out || fail "999 KB of extended memory: the text differs"

end_checks sequence
