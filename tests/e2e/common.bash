# Shared by the end-to-end scripts that run the built renderer: finds halcyone-render and
# halcyone.exe in the build directory, makes a scratch directory that goes away at exit, and
# gives fail and sanitizer_report. Exits 77 (skipped) when the renderer is not built.
build=${HALCYONE_BUILD_DIR:?HALCYONE_BUILD_DIR is not set}
render=$build/halcyone-render
[[ -x $render ]] || render=$build/tools/halcyone-render
if [[ ! -x $render ]]; then
  echo "SKIP: halcyone-render is not built in $build" >&2
  exit 77
fi
program=$build/halcyone.exe
[[ -f $program ]] || { echo "FAIL: halcyone-render is built but $program is not" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
sanitizer_report() {
  grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$1"
}
