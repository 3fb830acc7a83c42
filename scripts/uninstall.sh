#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (in DESTDIR, when set), and nothing else: the list
# is what the build installs, staged in a scratch directory; of the directories, only the
# program's own go, once empty. Usage: scripts/uninstall.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
root=${DESTDIR:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
while IFS= read -r -d '' path; do
  installed=$root${path#"$stage"}
  if [[ -e $installed || -L $installed ]]; then
    rm -f -- "$installed"
    removed=$((removed + 1))
  fi
done < <(find "$stage" \( -type f -o -type l \) -print0)
for dir in "$root$prefix/share/halcyone/web" "$root$prefix/share/halcyone"; do
  [[ -d $dir ]] && rmdir --ignore-fail-on-non-empty -- "$dir"
done
echo "Removed $removed files from $root$prefix"
