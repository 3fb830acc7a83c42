# The opening shared by the checks of the window program: skips (status 77) without the programs
# or the tools they name, runs the script again under a virtual X display, and leaves it in a
# fresh work folder with a copy of halcyone.exe, removed at exit (with the run in $run_pid).
# Usage: source window.bash PROGRAM... -- TOOL...
build=${HALCYONE_BUILD_DIR:-$PWD}
window_programs=()
while [[ $# -gt 0 && $1 != -- ]]; do window_programs+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
for program in tools/halcyone "${window_programs[@]}"; do
  if [[ ! -x $build/$program || ! -f $build/halcyone.exe ]]; then
    echo "SKIP: no real-time halcyone.exe or $program in $build"
    exit 77
  fi
done
for tool in xvfb-run "$@"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if [[ -z ${HALCYONE_UNDER_XVFB:-} ]]; then
  HALCYONE_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0"
fi

export SDL_AUDIODRIVER=dummy
# In a sanitized build: the X, GL and D-Bus client libraries keep some allocations to the very
# end, which the leak checker would count against the program. The program's own code is
# leak-checked by its unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
run_pid=
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/halcyone.exe" "$work/"
cd "$work"
