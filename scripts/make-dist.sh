#!/usr/bin/env bash
# The release files in DIST_DIR: halcyone-VERSION.tar.gz, the source at HEAD (git archive), and
# halcyone-web-VERSION.zip, the page of WEB_DIR, each beside a NAME.sha256 that sha256sum -c
# reads. The same commit gives the same bytes. Usage: scripts/make-dist.sh BUILD_DIR WEB_DIR DIST_DIR
set -euo pipefail
build=$1 web=$2
dist=$(mkdir -p "$3" && cd "$3" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "make-dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }
[[ -f $web/index.html && -f $web/halcyone.wasm.gz ]] || { echo "make-dist: $web holds no page" >&2; exit 1; }
if [[ -n $(git -C "$source_dir" status --porcelain --untracked-files=no) ]]; then
  echo "make-dist: the tree has changes that are not committed; the archive is of HEAD" >&2
fi

source_name=halcyone-$version.tar.gz
web_name=halcyone-web-$version.zip
git -C "$source_dir" archive --format=tar.gz --prefix="halcyone-$version/" -o "$dist/$source_name" HEAD

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$web" "$stage/halcyone-web-$version"
# Stamped with the commit's time, so that the zip does not change with the build's.
stamp=$(git -C "$source_dir" log -1 --format=%cI)
find "$stage/halcyone-web-$version" -exec touch -d "$stamp" {} +
rm -f "$dist/$web_name"
(cd "$stage" && find "halcyone-web-$version" | LC_ALL=C sort | TZ=UTC zip -X -q -D "$dist/$web_name" -@)

for name in "$source_name" "$web_name"; do
  (cd "$dist" && sha256sum "$name" > "$name.sha256")
  echo "$dist/$name"
done
