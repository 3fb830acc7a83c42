#!/usr/bin/env bash
# When the temporary module file cannot be made in the current directory, the demo still plays
# the whole sequence with music chosen: the music falls back to the timer-driven clock, so the
# run keeps exactly the timeline of a run with music off, and the directory is left as it was.
# A directory standing where "halcyone.tmp" would go only takes that name: the modules go through
# a file of the run's own beside it, and the run keeps the timeline of a run with music.
#
# Root may write anywhere, so the unwritable directory is tried as an unprivileged user (the
# current one, or "nobody" through setpriv when this runs as root).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
chmod 755 "$work"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
listing() { (cd "$1" && find . -printf '%p %y %s %m\n' | sort); }

# run DIR OUT KEYS [PREFIX...]: the demo in DIR, its outputs in OUT (which DIR may not take).
run() {
  local dir=$1 out=$2 keys=$3
  shift 3
  local status=0
  (cd "$dir" && timeout -k 10 540 "$@" "$render" --keys "$keys" --esc-after 1 \
     --timeline "$out/timeline.json" >"$out/out.txt" 2>"$out/err.txt") || status=$?
  [[ $status -ne 124 && $status -ne 137 ]] || fail "$out: the run hung"
  ! sanitizer_report "$out/err.txt" || { cat "$out/err.txt" >&2; fail "$out: sanitizer report"; }
  [[ $status -eq 0 ]] || { tail -n 20 "$out/err.txt" >&2; fail "$out: exit status $status"; }
}

# The references: music off and on, in a directory the program may write.
for keys in off on; do
  mkdir -p "$work/reference-$keys" "$work/reference-$keys-out"
  cp "$program" "$work/reference-$keys/"
  run "$work/reference-$keys" "$work/reference-$keys-out" "$([[ $keys == on ]] && echo 14 || echo '2 ')"
  grep -q '"event":"exit".*"status":0' "$work/reference-$keys-out/timeline.json" ||
    fail "reference run with music $keys did not end"
done

cases=("directory-in-the-way")
if [[ $(id -u) -ne 0 ]]; then
  cases+=("read-only-directory")
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  cases+=("read-only-directory-as-nobody")
else
  echo "note: running as root without setpriv: the read-only directory case is left out" >&2
fi

for name in "${cases[@]}"; do
  dir=$work/$name
  out=$work/$name-out
  mkdir -p "$dir" "$out"
  cp "$program" "$dir/"
  prefix=()
  case $name in
    directory-in-the-way) mkdir "$dir/halcyone.tmp" ;;
    read-only-directory) chmod 555 "$dir" ;;
    read-only-directory-as-nobody)
      chmod 555 "$dir"
      chmod 777 "$out"
      prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
      ;;
  esac
  before=$(listing "$dir")
  run "$dir" "$out" "14" "${prefix[@]}"
  [[ $(listing "$dir") == "$before" ]] || fail "$name: the directory changed"
  grep -q '^{"event":"setup","music_on":1,' "$out/timeline.json" || fail "$name: music was not chosen"
  paced=off
  [[ $name == directory-in-the-way ]] && paced=on
  diff <(grep -v '"event":"setup"' "$work/reference-$paced-out/timeline.json") \
    <(grep -v '"event":"setup"' "$out/timeline.json") >"$out/diff.txt" ||
    { head -n 20 "$out/diff.txt" >&2; fail "$name: the run was not paced like a run with music $paced"; }
  echo "ok: $name: all 15 effects played, paced as with music $paced, the directory untouched"
done
