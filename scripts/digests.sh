#!/usr/bin/env bash
# The run's determinism, held to checked-in digests: the data pack and the frame logs of two whole
# runs (the music off: keys "2 "; the music on at 22,000 Hz: keys "14"), whatever the compiler.
#   scripts/digests.sh check BUILD   compares BUILD's pack and runs with tests/digests.sha256
#   scripts/digests.sh update BUILD  writes them there (`make digests`)
# BUILD holds halcyone-render and halcyone.exe. A change that alters the pack or a frame on purpose
# updates the digests in the same commit and says why.
set -euo pipefail

usage() { echo "usage: $0 check|update BUILD_DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
mode=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
digests=$source_dir/tests/digests.sha256

render=$build/halcyone-render
[[ -x $render ]] || { echo "digests: $render is not built" >&2; exit 1; }
[[ -f $build/halcyone.pack && -f $build/halcyone.exe ]] ||
  { echo "digests: $build has no halcyone.pack or halcyone.exe" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, then the keys of its run ("" for the pack itself)
names=(halcyone.pack frames-keys-2-space.tsv frames-keys-14.tsv)
keys=("" "2 " "14")

digest_of() {
  local name=$1 keys=$2
  if [[ $name == halcyone.pack ]]; then
    sha256sum <"$build/halcyone.pack" | cut -d' ' -f1
    return
  fi
  # The program makes its temporary file in its working directory: each run gets one of its own.
  local dir=$work/run-$name
  mkdir "$dir"
  ln -s "$build/halcyone.exe" "$dir/halcyone.exe"
  (cd "$dir" && "$render" --keys "$keys" --frame-log frames.tsv >/dev/null 2>err.txt) ||
    { echo "digests: halcyone-render --keys \"$keys\" failed:" >&2; cat "$dir/err.txt" >&2; exit 1; }
  sha256sum <"$dir/frames.tsv" | cut -d' ' -f1
}

# Both runs side by side: they are independent and each takes a while.
pids=()
for i in 1 2; do
  digest_of "${names[$i]}" "${keys[$i]}" >"$work/${names[$i]}.sha256" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
actual=("$(digest_of halcyone.pack "")" "$(<"$work/${names[1]}.sha256")" "$(<"$work/${names[2]}.sha256")")

case $mode in
  update)
    {
      echo "# Written by scripts/digests.sh update (make digests): the pack, and the frame logs of"
      echo "# halcyone-render --keys \"2 \" and --keys \"14\"."
      for i in 0 1 2; do echo "${actual[$i]}  ${names[$i]}"; done
    } >"$digests"
    echo "digests: wrote $digests"
    ;;
  check)
    [[ -f $digests ]] || { echo "digests: $digests is missing" >&2; exit 1; }
    status=0
    for i in 0 1 2; do
      expected=$(awk -v name="${names[$i]}" '$2 == name { print $1 }' "$digests")
      if [[ ${actual[$i]} != "$expected" ]]; then
        what=${names[$i]}
        [[ $i -gt 0 ]] && what="the frame log of halcyone-render --keys \"${keys[$i]}\" ($what)"
        echo "digests: $what differs: ${actual[$i]}, expected ${expected:-none}" >&2
        status=1
      fi
    done
    if [[ $status -ne 0 ]]; then
      echo "digests: if the change is meant to alter it, run \`make digests\`" \
           "(scripts/digests.sh update $build) and say why in the commit" >&2
    fi
    exit $status
    ;;
  *) usage ;;
esac
