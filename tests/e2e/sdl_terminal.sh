#!/usr/bin/env bash
# The window program and its terminal, in a tmux pane with a shell, as a user runs it:
# - started from another directory it finds its own file and opens the window;
# - Ctrl+Z, in the setup and in the demo, gives the shell its terminal back (canonical, echoing)
#   and stops the program; fg puts the terminal back in raw mode and the demo goes on;
# - a lost display (the window destroyed by another client, the X server killed) ends the
#   program with status 1, a line that says so, and the terminal restored.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/window.bash" -- tmux xdotool Xvfb
fail() {
  echo "FAIL: $*"
  [[ -n ${pane:-} ]] && { echo "--- pane"; tmux -L "$socket" capture-pane -p -t "$pane" 2>/dev/null || true; }
  [[ -f err.txt ]] && { echo "--- errors"; cat -v err.txt; }
  exit 1
}
socket=
sockets=()
server=
end_all() {
  for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done
  [[ -z $server ]] || kill -KILL "$server" 2>/dev/null || true
  cleanup
}
trap end_all EXIT

pane=
# Starts a shell in a pane of its own in DIR, with DISPLAY set to $2.
start_shell() {
  [[ -z $socket ]] || tmux -L "$socket" kill-server 2>/dev/null || true
  # A server of its own each time: a new session on a server still going away can fail.
  socket=halcyone-$$-${#sockets[@]}
  sockets+=("$socket")
  tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 40 -c "$1" \
    "env DISPLAY=$2 PS1='$ ' bash --norc --noprofile -i"
  pane=$(tmux -L "$socket" list-panes -F '#{pane_id}' | head -n 1)
  tty=$(tmux -L "$socket" display -p -t "$pane" '#{pane_tty}')
  shell=$(tmux -L "$socket" display -p -t "$pane" '#{pane_pid}')
}
keys() { tmux -L "$socket" send-keys -t "$pane" "$@"; }
screen_has() { tmux -L "$socket" capture-pane -p -t "$pane" | grep -q -- "$1"; }
until_true() {  # what, seconds, command...
  local what=$1 limit=$2
  shift 2
  for ((i = 0; i < limit * 20; i++)); do "$@" && return 0; sleep 0.05; done
  fail "no $what within $limit s"
}
demo() {  # the program under the pane's shell
  local stat
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    [[ $line == *"(halcyone.exe)"* ]] || continue
    line=${line##*) }
    read -r _ parent _ <<<"$line"
    [[ $parent == "$shell" ]] && { stat=${stat#/proc/}; echo "${stat%/stat}"; return 0; }
  done
  return 1
}
state() { local line; read -r line <"/proc/$1/stat" && line=${line##*) } && echo "${line%% *}"; }
raw() { stty -F "$tty" -a | grep -qw -- -icanon && stty -F "$tty" -a | grep -qw -- -echo; }
cooked() { stty -F "$tty" -a | grep -qw icanon && stty -F "$tty" -a | grep -qw echo; }
stopped() { [[ $(state "$pid") == T ]]; }
running() { [[ $(state "$pid") != T ]]; }
window() { xdotool search --onlyvisible --name '^HALCYONE' 2>/dev/null | head -n 1; }
has_window() { [[ -n $(window) ]]; }
suspend_and_resume() {  # where
  keys C-z
  until_true "stop at Ctrl+Z ($1)" 10 stopped
  until_true "cooked terminal while stopped ($1)" 10 cooked
  until_true "the shell's report of the stop ($1)" 10 screen_has Stopped
  keys fg Enter
  until_true "resume at fg ($1)" 10 running
  until_true "raw terminal after fg ($1)" 10 raw
}

mkdir other
start_shell "$work/other" "$DISPLAY"
# Alone on its line: a stopped job would hand the rest of a list its status 148.
keys "$work/halcyone.exe 2>err.txt" Enter
until_true "setup menu" 30 screen_has 'Select:'
pid=$(demo) || fail "the program is not running"
until_true "raw terminal in the setup" 10 raw
suspend_and_resume "in the setup"
keys 2
until_true "key prompt after the resume" 10 screen_has continue
keys Space
until_true "window, started from another directory" 30 has_window
sleep 2
suspend_and_resume "in the demo"
sleep 1
has_window || fail "the window went after the resume"
keys C-c
until_true "the end after Ctrl+C" 30 eval '! demo >/dev/null'
keys 'echo status=$? >status.txt; stty -a >after.txt' Enter
until_true "the status after Ctrl+C" 10 test -s other/after.txt
[[ $(cat other/status.txt) == status=130 ]] || fail "Ctrl+C after the resumes: $(cat other/status.txt)"
grep -qw icanon other/after.txt && grep -qw echo other/after.txt || fail "the terminal stayed raw after the run"
! grep -q 'not found' other/err.txt || fail "the program file was not found: $(cat other/err.txt)"
echo "ok: Ctrl+Z and fg in the setup and in the demo, started from another directory"

for way in windowclose kill-server; do
  exec 5>"$work/display.txt"
  Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  server=$!
  disown "$server"
  exec 5>&-
  until_true "Xvfb" 10 test -s "$work/display.txt"
  display=:$(cat "$work/display.txt")
  rm -f "$way.status" "$way.after"
  start_shell "$work" "$display"
  keys "./halcyone.exe 2>$way.err; echo status=\$? >$way.status; stty -a >$way.after" Enter
  until_true "setup menu ($way)" 30 screen_has 'Select:'
  keys 2
  until_true "key prompt ($way)" 10 screen_has continue
  keys Space
  until_true "window ($way)" 30 env DISPLAY="$display" bash -c "$(declare -f window has_window); has_window"
  sleep 1
  case $way in
    windowclose) DISPLAY=$display xdotool windowclose "$(DISPLAY=$display window)" ;;
    kill-server) kill -KILL "$server" ;;
  esac
  until_true "the end ($way)" 30 test -f "$way.status"
  kill -KILL "$server" 2>/dev/null || true
  server=
  [[ $(cat "$way.status") == status=1 ]] || fail "$way: $(cat "$way.status")"
  grep -q '^halcyone: the display went away' "$way.err" || fail "$way: said $(cat -v "$way.err")"
  grep -qw icanon "$way.after" && grep -qw echo "$way.after" || fail "$way: the terminal stayed raw"
  echo "ok: $way: status 1, one line, the terminal restored"
done
