#!/bin/sh
# The launcher itself ended by a signal while menue holds the terminal (a fault of its own,
# SIGABRT, a signal nobody handles): menue is ended with it, never left running with no
# parent, and the shell gets its terminal back: its modes (stty -g), the normal screen, the
# cursor shown. Killed with SIGKILL, menue still ends. SIGXFSZ is ignored: the suite goes on.
set -u
bin=$1
[ -x "$bin/zorvantik" ] && [ -x "$bin/menue" ] || { echo "no launcher or menue in $bin"; exit 1; }

work=$(mktemp -d)
sock=zvsignalled-$$
. "$(dirname -- "$0")/session.sh"

fail() { echo "FAIL: $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

mkdir -p "$work/suite" "$work/race"
cp "$bin/zorvantik" "$bin/menue" "$work/suite/"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color sh" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
wait_screen 'zv\$' || fail "the shell does not start"
shell=$(tm display-message -p -t zv '#{pane_pid}')

# Starts the launcher from the pane's shell; sets $launcher and $menue.
start_suite() {
  rm -f "$work/before" "$work/after" "$work/rc"
  tm send-keys -t zv -l "clear; cd $work/race && ulimit -c 0 && stty -g > $work/before && $work/suite/zorvantik; echo \$? > $work/rc; stty -g > $work/after"
  tm send-keys -t zv Enter
  wait_screen "Programm beenden" || fail "the menu is not drawn"
  launcher=$(ps -o pid= --ppid "$shell" | tr -d ' ' | head -1)
  menue=$(ps -o pid= --ppid "$launcher" | tr -d ' ' | head -1)
  [ -n "$menue" ] || fail "no menue process"
}

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }

for case in SEGV:11 ABRT:6 BUS:7 USR1:10; do
  signal=${case%:*}
  number=${case#*:}
  start_suite
  kill -s "$signal" "$launcher"
  wait_file "$work/after" || fail "$signal: the shell did not go on after the launcher"
  [ "$(cat "$work/rc")" = $((128 + number)) ] ||
    fail "$signal: the launcher ended with $(cat "$work/rc"), expected $((128 + number))"
  poll gone "$menue" || fail "$signal: menue ($menue) outlived the launcher"
  [ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "$signal: terminal modes changed"
  poll test "$(tm display-message -p -t zv '#{alternate_on}')" = 0 ||
    fail "$signal: still in the alternate screen"
  [ "$(tm display-message -p -t zv '#{cursor_flag}')" = 1 ] || fail "$signal: the cursor stays hidden"
done

# A file-size limit signal changes nothing: the menu goes on and ends the suite with entry 9.
start_suite
kill -s XFSZ "$launcher"
sleep 0.3
alive "$launcher" || fail "XFSZ ended the launcher"
alive "$menue" || fail "XFSZ ended menue"
tm send-keys -t zv End
tm send-keys -t zv Enter
wait_file "$work/after" || fail "XFSZ: the suite did not end with entry 9"
[ "$(cat "$work/rc")" = 0 ] || fail "XFSZ: the launcher ended with $(cat "$work/rc")"
[ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "XFSZ: terminal modes changed"

# Killed outright the launcher can do nothing itself: menue, hung up, ends too (whether it
# can still set the terminal's modes depends on whether the shell took the terminal first).
start_suite
kill -s KILL "$launcher"
wait_file "$work/after" || fail "KILL: the shell did not go on after the launcher"
[ "$(cat "$work/rc")" = 137 ] || fail "KILL: the launcher ended with $(cat "$work/rc")"
poll gone "$menue" || fail "KILL: menue ($menue) outlived the launcher"
echo "all checks passed"
