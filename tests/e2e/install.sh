#!/usr/bin/env bash
# What `make install` puts under a prefix, installed into a DESTDIR: the installed renderer,
# started away from any program file, finds the installed one and draws the frames of the
# checked-in digest; --version is the project's; the manual pages render without a warning; the
# desktop entry is valid and its icon a 256 x 256 PNG. The uninstall then leaves nothing behind.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
source_dir=${HALCYONE_SOURCE_DIR:?HALCYONE_SOURCE_DIR is not set}
for tool in man desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
for target in halcyone.png man/halcyone.6.gz man/halcyone-render.1.gz; do
  [[ -f $build/$target ]] || fail "$build/$target is not built"
done

dest=$work/dest prefix=/opt/halcyone
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$dest$prefix
for file in bin/halcyone bin/halcyone-render share/halcyone/halcyone.exe share/man/man6/halcyone.6.gz \
            share/man/man1/halcyone-render.1.gz share/applications/halcyone.desktop \
            share/icons/hicolor/256x256/apps/halcyone.png; do
  [[ -e $installed/$file ]] || fail "$file is not installed"
done
cmp -s "$installed/bin/halcyone" "$program" || fail "bin/halcyone is not the program file"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $("$installed/bin/halcyone-render" --version) == "halcyone-render $version" ]] ||
  fail "--version does not say $version"

# The page, where it was built, says the same version.
page=$installed/share/halcyone/web/index.html
[[ ! -f $build/../build-web/index.html && ! -f $page ]] ||
  grep -q "<meta name=\"version\" content=\"$version\">" "$page" || fail "the installed page does not say $version"

# From an empty directory, which the run leaves empty.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$installed/bin/halcyone-render" --keys "2 " --frame-log ../frames.tsv \
  >"$work/out.txt" 2>"$work/err.txt") || { cat "$work/err.txt" >&2; fail "the installed renderer failed"; }
[[ -z $(ls -A "$work/elsewhere") ]] || fail "the run left files in its directory: $(ls -A "$work/elsewhere")"
expected=$(awk '$2 == "frames-keys-2-space.tsv" { print $1 }' "$source_dir/tests/digests.sha256")
[[ $(sha256sum <"$work/frames.tsv" | cut -d' ' -f1) == "$expected" ]] ||
  fail "the installed renderer's frame log differs from the digest"
echo "ok: the installed renderer draws the frames of the digest"

# --program names the file; a missing one is refused before the run.
status=0
(cd "$work/elsewhere" && "$installed/bin/halcyone-render" --program "$work/none.exe" --keys "2 ") \
  >/dev/null 2>"$work/err.txt" || status=$?
[[ $status -eq 64 ]] && grep -q 'no program file' "$work/err.txt" || fail "--program with no file: status $status"

for page in man6/halcyone.6.gz man1/halcyone-render.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$installed/share/man/$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: $warnings"
  [[ $(MANWIDTH=80 man -l "$installed/share/man/$page" | grep -c '^[A-Z][A-Z ]*$') -ge 4 ]] ||
    fail "$page has too few sections"
done
desktop-file-validate "$installed/share/applications/halcyone.desktop" || fail "the desktop entry is invalid"
grep -qx 'Terminal=true' "$installed/share/applications/halcyone.desktop" || fail "the entry runs without a terminal"
# The PNG signature, then the header: width and height 256, 8 bits, RGBA (colour type 6).
[[ $(head -c 26 "$installed/share/icons/hicolor/256x256/apps/halcyone.png" | od -An -tx1 | tr -d ' \n') == \
   89504e470d0a1a0a0000000d4948445200000100000001000806 ]] || fail "the icon is not a 256 x 256 RGBA PNG"
echo "ok: manual pages, desktop entry and icon"

# A file of someone else's in the prefix stays.
touch "$installed/share/keep-me"
DESTDIR=$dest "$source_dir/scripts/uninstall.sh" "$build" "$prefix" >/dev/null
left=$(cd "$installed" && find . ! -type d | sort | tr '\n' ' ')
[[ $left == "./share/keep-me " ]] || fail "the uninstall left or removed the wrong files: $left"
[[ ! -e $installed/share/halcyone ]] || fail "the uninstall left share/halcyone"
echo "ok: the uninstall removes exactly what was installed"
