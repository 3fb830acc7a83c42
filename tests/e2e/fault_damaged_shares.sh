#!/usr/bin/env bash
# A program file with random bytes flipped, and one stretch overwritten, in every effect's share
# of the data still runs the whole sequence (or stops with a clear error) with music on and off
# and with both memory classes: no crash, no hang, no sanitizer report, no temporary file left.
# Damage changes what is shown, never how much each effect reads: every effect still starts at
# its own place in the stream. Each configuration gets damage of its own; HALCYONE_FAULT_SEED
# picks other damage (default 1).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# The data behind the load image: module 1, the shares of effects 1 to 15 in calling order,
# module 2.
readonly pack_bytes=2893182 module1_bytes=267992
readonly shares=(473989 470273 10773 10773 44116 5205 156144 906 66304 966 0 0 0 1212206 0)
image=$(($(stat -c %s "$program") - pack_bytes))

# Where each effect must be entered (stream offsets behind the load image, as the timeline
# reports them), and where the last two return.
expected_enter=()
at=$module1_bytes
for share in "${shares[@]}"; do
  expected_enter+=("$at")
  at=$((at + share))
done
expected_enter[14]=$pack_bytes  # module 2 is copied before the scroller

damage() {  # file seed: 32 flipped bytes and 256 overwritten ones in every share
  perl -e '
    use strict; use warnings;
    my ($file, $seed, $image, $module1, @shares) = @ARGV;
    my $state = $seed;
    sub next_random { $state = ($state * 1103515245 + 12345) % 2147483648; return $state >> 8; }
    open(my $f, "+<:raw", $file) or die "$file: $!";
    my $offset = $image + $module1;
    for my $length (@shares) {
      if ($length > 0) {
        for (1 .. 32) {
          my $at = $offset + next_random() % $length;
          seek($f, $at, 0); read($f, my $byte, 1);
          seek($f, $at, 0); print $f chr(ord($byte) ^ (1 + next_random() % 255));
        }
        my $span = $length > 256 ? 256 : $length;
        seek($f, $offset + next_random() % ($length - $span + 1), 0);
        print $f join("", map { chr(next_random() % 256) } 1 .. $span);
      }
      $offset += $length;
    }
    close($f) or die "$file: $!";
  ' "$1" "$2" "$image" "$module1_bytes" "${shares[@]}"
}

seed=${HALCYONE_FAULT_SEED:-1}
# name | keys | further options
configs=(
  "music-off-class-4|2 |"
  "music-off-class-2|2 |--xms-kb 2000"
  "music-on-class-4|14|"
  "music-on-class-2|14|--xms-kb 2000"
)
for index in "${!configs[@]}"; do
  IFS='|' read -r name keys options <<<"${configs[index]}"
  dir=$work/$name
  mkdir "$dir"
  cp "$program" "$dir/halcyone.exe"
  damage "$dir/halcyone.exe" "$((seed * 16 + index))"
  cmp -s "$program" "$dir/halcyone.exe" && fail "$name: the damage changed nothing"
  cmp -s <(head -c $((image + module1_bytes)) "$program") \
    <(head -c $((image + module1_bytes)) "$dir/halcyone.exe") || fail "$name: damage before the shares"

  status=0
  # shellcheck disable=SC2086  # the options are words
  (cd "$dir" && timeout -k 10 540 "$render" --keys "$keys" --esc-after 1 $options \
     --timeline timeline.json >out.txt 2>err.txt) || status=$?
  [[ $status -ne 124 && $status -ne 137 ]] || fail "$name: the run hung"
  ! sanitizer_report "$dir/err.txt" || { cat "$dir/err.txt" >&2; fail "$name: sanitizer report"; }
  [[ ! -e $dir/halcyone.tmp && ! -L $dir/halcyone.tmp ]] || fail "$name: halcyone.tmp left behind"
  if [[ $status -eq 1 ]]; then
    # A clear error is an acceptable end.
    tr -d '\r' <"$dir/out.txt" | tail -n 1 | grep -q 'ERROR: ' || fail "$name: status 1 without an error line"
    echo "ok: $name stopped with: $(tr -d '\r' <"$dir/out.txt" | tail -n 1)"
    continue
  fi
  [[ $status -eq 0 ]] || { tail -n 20 "$dir/err.txt" >&2; fail "$name: exit status $status"; }

  mapfile -t entered < <(sed -n 's/^{"event":"enter","call":\([0-9]*\),"entry":"[^"]*","stream":\([0-9]*\),.*/\1 \2/p' "$dir/timeline.json")
  [[ ${#entered[@]} -eq 15 ]] || fail "$name: ${#entered[@]} effects entered, not 15"
  for call in $(seq 1 15); do
    [[ ${entered[call - 1]} == "$call ${expected_enter[call - 1]}" ]] ||
      fail "$name: entered '${entered[call - 1]}', expected call $call at ${expected_enter[call - 1]}"
  done
  returns=$(grep -c '^{"event":"return"' "$dir/timeline.json" || true)
  [[ $returns -eq 15 ]] || fail "$name: $returns effects returned, not 15"
  grep -q '^{"event":"exit",.*"status":0}' "$dir/timeline.json" || fail "$name: no normal exit"
  echo "ok: $name ran all 15 effects over the damaged data, each from its own place in the stream"
done
