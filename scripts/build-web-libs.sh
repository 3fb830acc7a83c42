#!/usr/bin/env bash
# Builds the libraries the WebAssembly program links (zlib, libpng, libopenmpt) as static
# Emscripten libraries from Debian's own source packages, into DIR/prefix. Each library is built
# once: a later run finds its stamp and does nothing.
# Usage: scripts/build-web-libs.sh DIR
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
jobs=${JOBS:-6}
# emcc runs on the machine's node, which must see Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# Fetches the source package into DIR/src and prints its folder. The suite's own version comes
# first; when its files are not there (an update suite can list a version its pool lacks), the
# release's.
fetch() {
  local package=$1
  mkdir -p "$dir/src/$package"
  (
    cd "$dir/src/$package"
    if ! ls -d */ >/dev/null 2>&1; then
      apt-get source -qq "$package" >/dev/null 2>&1 ||
        { rm -rf ./*; apt-get source -qq "$package/$codename" >/dev/null; }
    fi
  )
  local folder
  folder=$(ls -d "$dir/src/$package"/*/ | head -n 1)
  echo "${folder%/}"
}

build() {
  local name=$1
  shift
  [[ -f "$dir/$name.stamp" ]] && return 0
  echo "Building $name for WebAssembly (once; cached in $dir)" >&2
  local log=$dir/$name.log
  if ! "$@" >"$log" 2>&1; then
    echo "Building $name for WebAssembly failed; see $log" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  touch "$dir/$name.stamp"
}

# WebAssembly has 64-bit words, which zlib's CRC takes only on the 64-bit machines it knows by
# name: with them the frame log's CRCs of the deterministic run take a tenth less time.
build_zlib() {
  cd "$(fetch zlib)"
  CFLAGS="-O3 -DZ_TESTW=8" emconfigure ./configure --static --prefix="$prefix"
  emmake make -j"$jobs" libz.a
  emmake make install
}

build_libpng() {
  cd "$(fetch libpng1.6)"
  emconfigure ./configure --host=i686-pc-linux-gnu --disable-shared --enable-static \
    --prefix="$prefix" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
  emmake make -j"$jobs" libpng16.la
  emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
    install-header-links install-library-links
}

# Without a --host its configure runs a test program, which fails under Emscripten. Exceptions
# are on: the library reports a damaged module by throwing.
build_libopenmpt() {
  cd "$(fetch libopenmpt)"
  emconfigure ./configure --host=i686-pc-linux-gnu --disable-shared --enable-static \
    --prefix="$prefix" --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sdl2 --without-sndfile --without-flac --disable-openmpt123 --disable-examples \
    --disable-tests --disable-doxygen-doc CXXFLAGS="-O2 -fexceptions" CFLAGS="-O2"
  emmake make -j"$jobs"
  emmake make install
}

build zlib build_zlib
build libpng build_libpng
build libopenmpt build_libopenmpt
