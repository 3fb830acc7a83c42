#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet: with apt-get when run as
# root, through sudo otherwise, and not at all when everything is present.
# The web set also adds a deb-src entry beside each of the machine's own Debian entries (same
# address and suite), so that scripts/build-web-libs.sh can fetch the libraries' sources.
# Usage: scripts/install-deps.sh [build|test|bench|web|deb|all]
set -euo pipefail

build=(build-essential cmake pkg-config libopenmpt-dev libsdl2-dev zlib1g-dev libpng-dev)
# GoogleTest is for the tests alone; man-db, desktop-file-utils and lintian check what is installed.
test=(libgtest-dev libgmock-dev xvfb xauth xdotool ffmpeg openmpt123 imagemagick strace clang
      libclang-rt-14-dev man-db desktop-file-utils lintian zip)
deb=(dpkg-dev lintian zip git)
bench=(libbenchmark-dev)
web=(emscripten chromium node-ws dpkg-dev)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}" "${web[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  deb) wanted=("${build[@]}" "${web[@]}" "${deb[@]}") ;;
  web) wanted=("${build[@]}" "${web[@]}") ;;
  all) wanted=("${build[@]}" "${test[@]}" "${bench[@]}" "${web[@]}" "${deb[@]}") ;;
  *) echo "usage: $0 [build|test|bench|web|deb|all]" >&2; exit 2 ;;
esac

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  sudo=(false)
fi
export DEBIAN_FRONTEND=noninteractive

# Source entries made from the binary ones: the same lines with the type changed.
source_entries() {
  local list=/etc/apt/sources.list.d/halcyone-deb-src.sources
  [[ -f $list ]] && return 0
  apt-cache showsrc libopenmpt 2>/dev/null | grep -q '^Package:' && return 0
  local made=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    made=$(sed -n 's/^Types: deb$/Types: deb-src/; /^#/d; p' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z $made && -f /etc/apt/sources.list ]]; then
    list=/etc/apt/sources.list.d/halcyone-deb-src.list
    made=$(sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list)
  fi
  [[ -n $made ]] || { echo "No Debian entry to make a deb-src entry from" >&2; exit 1; }
  echo "Adding the Debian source entries ($list)" >&2
  printf '%s\n' "$made" | "${sudo[@]}" tee "$list" >/dev/null
  "${sudo[@]}" apt-get update -qq
}

case "${1:-build}" in web|test|all) source_entries ;; esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [[ ${sudo[0]:-} == false ]]; then
  echo "These packages are missing and there is no sudo: ${missing[*]}" >&2
  exit 1
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
