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
# For the scripts that run in the scratch directory and report every failed check before they
# end: the program file is linked in (the program makes its temporary file beside it), fail
# counts instead of exiting, and end_checks NAME ends with the count's verdict.
run_in_work() {
  ln -s "$program" "$work/halcyone.exe"
  cd "$work"
  failures=0
  fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
}
end_checks() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
