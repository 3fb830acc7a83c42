#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet: with apt-get when run as
# root, through sudo otherwise, and not at all when everything is present.
# Usage: scripts/install-deps.sh [build|test|bench|all]
set -euo pipefail

build=(build-essential cmake pkg-config libopenmpt-dev libgtest-dev libgmock-dev libsdl2-dev
       zlib1g-dev libpng-dev)
test=(xvfb xauth xdotool ffmpeg openmpt123 imagemagick strace clang libclang-rt-14-dev)
bench=(libbenchmark-dev)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  all) wanted=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [build|test|bench|all]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "These packages are missing and there is no sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
