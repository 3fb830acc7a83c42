#!/usr/bin/env bash
# A program file that is cut short anywhere (inside its header, inside the load image, right
# behind it, inside the data) or missing altogether ends the run at once with one line naming
# the file and status 1: no crash, no hang, no sanitizer report, no temporary file.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

readonly pack_bytes=2893182 module1_bytes=267992
size=$(stat -c %s "$program")
image=$((size - pack_bytes))
header_error='ERROR: halcyone.exe has no valid executable header.'
short_error='ERROR: halcyone.exe is incomplete: its demo data is missing or cut short.'
missing_error='ERROR: halcyone.exe not found in the current directory.'

# length | keys | the line the run must end with
cases=(
  "0|2 |$header_error"
  "4|2 |$header_error"
  "$((image / 2))|2 |$header_error"
  "$((image - 1))|14|$header_error"
  "$image|2 |$short_error"
  "$((image + module1_bytes))|14|$short_error"
  "$((size - 1))|2 |$short_error"
  "missing|2 |$missing_error"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r length keys expected <<<"$entry"
  dir=$work/run-$length
  mkdir "$dir"
  if [[ $length != missing ]]; then
    cp "$program" "$dir/halcyone.exe"
    truncate -s "$length" "$dir/halcyone.exe"
  fi
  status=0
  (cd "$dir" && timeout -k 10 120 "$render" --keys "$keys" >out.txt 2>err.txt) || status=$?
  what="program file of $length bytes"
  [[ $length != missing ]] || what="missing program file"
  [[ $status -ne 124 && $status -ne 137 ]] || fail "$what: the run hung"
  ! sanitizer_report "$dir/err.txt" || { cat "$dir/err.txt" >&2; fail "$what: sanitizer report"; }
  [[ $status -eq 1 ]] || { cat "$dir/err.txt" >&2; fail "$what: exit status $status, not 1"; }
  # The message follows whatever the setup printed last, on the console's current line.
  last=$(tr -d '\r' <"$dir/out.txt" | sed '/^$/d' | tail -n 1)
  [[ $last == *"$expected" ]] || fail "$what: last line '$last' does not end in '$expected'"
  errors=$(grep -o 'ERROR:' "$dir/out.txt" | wc -l)
  [[ $errors -eq 1 ]] || fail "$what: $errors error messages"
  [[ ! -e $dir/halcyone.tmp && ! -L $dir/halcyone.tmp ]] || fail "$what: halcyone.tmp left behind"
  echo "ok: $what ends with '$expected'"
done
