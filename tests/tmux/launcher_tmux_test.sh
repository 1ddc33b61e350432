#!/bin/sh
# The launcher in a real terminal: an interactive shell (with job control) in a tmux
# session of its own runs it. Stopped and continued ten times, sent SIGTERM, SIGHUP and
# SIGQUIT alone, it leaves the terminal's modes exactly as the shell had them (stty -g);
# a program that is not there gets its line on a cleared screen.
set -u
bin=$1
[ -x "$bin/zorvantik" ] && [ -x "$bin/menue" ] || { echo "no launcher or menue in $bin"; exit 1; }
[ -x /bin/kill ] && command -v dash >/dev/null ||
  { echo "SKIP: dash (a shell without line editing) or /bin/kill is missing"; exit 77; }

work=$(mktemp -d)
sock=zvlaunch-$$
. "$(dirname -- "$0")/session.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Only the launcher and the menu: every other entry is a program that is not there.
mkdir -p "$work/suite" "$work/race"
cp "$bin/zorvantik" "$bin/menue" "$work/suite/"

# True when the process is in state $2 (T stopped, S running, gone).
in_state() {
  st=$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)
  case $2 in
    gone) [ -z "$st" ] ;;
    T) [ "$st" = T ] ;;
    *) [ -n "$st" ] && [ "$st" != T ] ;;
  esac
}
wait_state() { poll in_state "$1" "$2"; }
type_line() { tm send-keys -t zv -l "$1"; tm send-keys -t zv Enter; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color dash -i" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
tty=$(tm display-message -p -t zv '#{pane_tty}')
shell=$(tm display-message -p -t zv '#{pane_pid}')
wait_screen 'zv\$' || { echo "the shell does not start"; exit 1; }
type_line "cd $work/race && stty -g > $work/before"
wait_file "$work/before" || { echo "no terminal modes"; exit 1; }
before=$(cat "$work/before")

# Starts the launcher as a job of the shell; sets lpid and the menu's pid mpid.
run=0
start_launcher() {
  run=$((run + 1))
  type_line "$work/suite/zorvantik"
  wait_screen "Programm beenden" || fail "run $run: the menu is not drawn"
  lpid=$(ps -o pid= --ppid "$shell" | tr -d ' ' | head -1)
  mpid=$(ps -o pid= --ppid "$lpid" | tr -d ' ' | head -1)
}
# Waits for the launcher to end and asks the shell for its exit code (after a stop, that of
# the last fg). A list "zorvantik; echo $?" would go on at the first stop already.
launcher_code() {
  wait_state "$lpid" gone || { echo "the launcher does not end"; return; }
  type_line "echo \$? > $work/rc$run"
  wait_file "$work/rc$run" && cat "$work/rc$run"
}
modes_as_before() {
  now=$(stty -g -F "$tty")
  [ "$now" = "$before" ] || fail "$1: terminal modes '$now', the shell had '$before'"
}

# Ctrl+Z as the terminal would send it (to the whole job), and SIGTSTP to the launcher
# alone, in turn; fg brings the menu back each time.
start_launcher
for round in 1 2 3 4 5 6 7 8 9 10; do
  if [ $((round % 2)) -eq 1 ]; then
    /bin/kill -TSTP -- "-$lpid"
    how="job"
  else
    kill -TSTP "$lpid"
    how="launcher"
  fi
  wait_state "$mpid" T || fail "stop $round ($how): menue does not stop"
  wait_state "$lpid" T || fail "stop $round ($how): the launcher does not stop"
  sleep 0.2
  modes_as_before "stop $round ($how)"
  type_line "fg"
  wait_state "$mpid" S || fail "fg $round: menue does not go on"
  wait_screen "Programm beenden" || fail "fg $round: the menu is not drawn again"
done
tm send-keys -t zv End Enter
code=$(launcher_code)
[ "$code" = 0 ] || fail "entry 9 after the stops: $code"
modes_as_before "after the stops"

# Signals sent to the launcher alone reach the menu; the launcher waits for it and ends by
# the same signal.
for pair in TERM:15 HUP:1 QUIT:3; do
  sig=${pair%:*}
  start_launcher
  kill -s "$sig" "$lpid"
  code=$(launcher_code)
  [ "$code" = $((128 + ${pair#*:})) ] || fail "SIG$sig: $code"
  wait_state "$mpid" gone || fail "SIG$sig: menue still runs"
  modes_as_before "SIG$sig"
done

# A program that is not there: its line on a cleared screen, then the menu again.
start_launcher
tm send-keys -t zv Down Down Down Down Enter
wait_screen "Das Programm 'statistk' ist in dieser Installation nicht vorhanden" ||
  fail "no line for the missing program"
screen=$(tm capture-pane -p -t zv)
echo "$screen" | grep -q "zorvantik;" && fail "the old screen stands above the line: $screen"
tm send-keys -t zv Enter
wait_screen "Programm beenden" || fail "the menu does not come back after the missing program"
tm send-keys -t zv End Enter
code=$(launcher_code)
[ "$code" = 0 ] || fail "entry 9 after the missing program: $code"
modes_as_before "after the missing program"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
