#!/usr/bin/env bash
# Builds OUT_DIR/halcyone_VERSION_ARCH.deb from BUILD_DIR with dpkg-deb: what `make install`
# installs, under /usr, with stripped programs, the documentation Debian asks for, and Depends
# worked out by dpkg-shlibdeps from the libraries the programs link. Prints the package's path.
# Usage: scripts/make-deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "make-deb: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/halcyone
umask 022

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Stripped: the renderer as it is, the window program before its data goes behind it again.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/halcyone-render"
strip --strip-unneeded --remove-section=.comment --remove-section=.note -o "$stage/carrier" \
  "$(<"$build/halcyone-carrier.txt")"
sh "$source_dir/cmake/append_pack.sh" "$stage/carrier" "$build/halcyone.pack" "$root/usr/bin/halcyone"

doc=$root/usr/share/doc/halcyone
mkdir -p "$doc"
sed "s/@VERSION@/$version/" "$source_dir/packaging/copyright" > "$doc/copyright"
sed "s/@VERSION@/$version/" "$source_dir/packaging/changelog" | gzip -9n > "$doc/changelog.gz"

# dpkg-shlibdeps reads the package's names from a control file of the source.
mkdir -p "$stage/debian"
printf 'Source: halcyone\n\nPackage: halcyone\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e"$root/usr/bin/halcyone" -e"$root/usr/bin/halcyone-render" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "make-deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }
rm -rf "$stage/debian"

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@SIZE@/$size/" "$source_dir/packaging/control" > "$root/DEBIAN/control"

deb=$out/halcyone_${version}_${arch}.deb
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
