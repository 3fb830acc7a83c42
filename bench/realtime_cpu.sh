#!/usr/bin/env bash
# What real-time play costs the machine: halcyone.exe plays for SECONDS (default 60) under a
# virtual X display in a 1280 x 960 window with SDL's dummy audio, once on the default renderer
# (OpenGL, which under Xvfb is Mesa's llvmpipe, as on virtual machines and remote desktops) and
# once with SDL_RENDER_DRIVER=software. Reports the whole process's CPU time over the stretch
# (every thread, from /proc) as a share of one core, and the audio underruns the program counted.
# Usage: bench/realtime_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
[[ -f $build/halcyone.exe ]] || { echo "no halcyone.exe in $build" >&2; exit 1; }
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh test)" >&2; exit 1; }
done
if [[ -z ${HALCYONE_UNDER_XVFB:-} ]]; then
  HALCYONE_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$build" "$seconds"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/halcyone.exe" "$work/"
cd "$work"
ticks=$(getconf CLK_TCK)

# utime + stime of the process and all its threads, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

play() {
  local name=$1
  shift
  rm -f keys errors.txt
  mkfifo keys
  exec 3<>keys  # held open: the input never ends
  env SDL_AUDIODRIVER=dummy "$@" ./halcyone.exe <keys >console.txt 2>errors.txt &
  pid=$!
  printf '14' >&3  # music at 22,000 Hz
  local window= i
  for ((i = 0; i < 300; i++)); do
    window=$(xdotool search --onlyvisible --name '^HALCYONE' 2>/dev/null | head -1) || true
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "$name: no window" >&2; cat errors.txt >&2; exit 1; }
  xdotool windowsize "$window" 1280 960
  sleep 1
  local start end
  start=$(cpu_ticks "$pid")
  sleep "$seconds"
  end=$(cpu_ticks "$pid")
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
  exec 3>&-
  local underruns
  underruns=$(grep -o '[0-9]* audio underrun' errors.txt | grep -o '^[0-9]*' || echo 0)
  awk -v n="$name" -v t=$((end - start)) -v hz="$ticks" -v s="$seconds" -v u="$underruns" \
    'BEGIN { printf "%-28s %6.1f %% of one core over %d s, %d audio underruns\n", n, 100 * t / hz / s, s, u }'
}

play "OpenGL (llvmpipe)" env
play "software renderer" env SDL_RENDER_DRIVER=software
