#!/usr/bin/env bash
# An interrupt (SIGINT, as Ctrl+C sends) or a termination (SIGTERM) at any moment of a run ends
# the headless program cleanly: it exits by itself, soon, with a nonzero status, without a
# sanitizer report, and leaves no temporary module file behind. The moments: while each of the
# two module copies has "halcyone.tmp" open, early in the first effect, in the middle of the
# sequence and during the closing scroller.
#
# The two copies take a moment of machine time only, so strace holds the creation of the file
# open for a while (the run is under ptrace then, so LeakSanitizer is off for those runs). Without
# a usable strace those moments become "as soon as the file is seen".
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
launcher=
cleanup() {
  [[ -z $launcher ]] || kill -KILL "$launcher" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

readonly hold_us=3000000  # how long strace keeps the creation of the file from returning
strace_prefix=()
if command -v strace >/dev/null &&
   strace -qq -f -o /dev/null -e trace=openat -e inject=openat:delay_exit=1 true 2>/dev/null; then
  strace_prefix=(strace -qq -f -o /dev/null -P halcyone.tmp -e trace=openat
                 -e "inject=openat:delay_exit=$hold_us")
else
  echo "note: no usable strace; the copy moments are caught by polling" >&2
fi

# The credits wait this long for Esc, so that a signal in the scroller always comes before the run
# could end by itself (the whole run takes only a few seconds of wall time).
readonly esc_after=3000

# Starts the demo in the background in DIR through a launcher that gives it the default signal
# dispositions (a background job would have SIGINT ignored) and records its raw wait status.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec perl -e '
     $SIG{INT} = $SIG{TERM} = "DEFAULT";
     my $pid = fork() // die "fork: $!";
     if ($pid == 0) { exec { $ARGV[0] } @ARGV or exit 127; }
     waitpid($pid, 0);
     open(my $f, ">", "status") or die; print $f "$?\n"; close $f;
   ' -- "$@" "$render" --keys "2 " --esc-after "$esc_after" >out.txt 2>err.txt) &
  launcher=$!
}

# A child process of $1, from /proc (the fourth field of a stat line is the parent).
child_of() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    rest=${rest##*) }
    read -r _ parent _ <<<"$rest"
    if [[ $parent == "$1" ]]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
      return
    fi
  done
}

# The pid of the demo itself under the launcher (and strace, when it runs under strace).
demo_pid() {
  local pid=$launcher child
  for _ in $(seq 1 200); do
    child=$(child_of "$pid")
    case $(cat "/proc/${child:-0}/comm" 2>/dev/null || true) in
      strace) pid=$child ;;
      halcyone-render) echo "$child"; return ;;
      *) sleep 0.05 ;;  # not there yet, or not yet past its exec
    esac
  done
  fail "the demo did not start"
}

wait_for() {  # what, a test that holds once the moment has come, seconds
  local what=$1 test=$2 limit=$3
  for _ in $(seq 1 $((limit * 50))); do
    if eval "$test"; then return 0; fi
    [[ -e $dir/status ]] && fail "$moment/$signal: the run ended before $what"
    sleep 0.02
  done
  fail "$moment/$signal: no $what within $limit s"
}

# moment | under strace | the condition that starts it
moments=(
  "first-module-copy|yes|[[ -e \$dir/halcyone.tmp ]]"
  "first-effect|no|grep -q 'call 1 ' \"\$dir/err.txt\""
  "middle-of-the-sequence|no|grep -q 'call 6 ' \"\$dir/err.txt\""
  "second-module-copy|yes|grep -q 'call 14 ' \"\$dir/err.txt\" && [[ -e \$dir/halcyone.tmp ]]"
  "closing-scroller|no|grep -q 'call 15 ' \"\$dir/err.txt\""
)

for entry in "${moments[@]}"; do
  IFS='|' read -r moment traced condition <<<"$entry"
  for signal in INT TERM; do
    dir=$work/$moment-$signal
    mkdir "$dir"
    cp "$program" "$dir/halcyone.exe"
    prefix=()
    if [[ $traced == yes && ${#strace_prefix[@]} -gt 0 ]]; then
      prefix=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "${strace_prefix[@]}")
    fi
    start "$dir" "${prefix[@]}"
    pid=$(demo_pid)
    wait_for "$moment" "$condition" 400
    [[ $moment != "first-effect" ]] || sleep 0.2
    kill -s "$signal" "$pid" 2>/dev/null || fail "$moment/$signal: the demo was gone before the signal"

    for _ in $(seq 1 1500); do
      [[ -e $dir/status ]] && break
      sleep 0.02
    done
    if [[ ! -e $dir/status ]]; then
      kill -KILL "$pid" 2>/dev/null || true
      fail "$moment/$signal: still running 30 s after the signal"
    fi
    wait "$launcher" || true
    launcher=
    raw=$(cat "$dir/status")
    ! sanitizer_report "$dir/err.txt" || { cat "$dir/err.txt" >&2; fail "$moment/$signal: sanitizer report"; }
    [[ ! -e $dir/halcyone.tmp && ! -L $dir/halcyone.tmp ]] || fail "$moment/$signal: halcyone.tmp left behind"
    (( (raw & 127) == 0 )) || fail "$moment/$signal: killed by signal $((raw & 127)) instead of ending by itself"
    (( (raw >> 8) != 0 )) || fail "$moment/$signal: an interrupted run reported success"
    echo "ok: SIG$signal during $moment: ended with status $((raw >> 8)), nothing left behind"
  done
done
