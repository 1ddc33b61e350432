#!/bin/sh
# A program of the suite killed outright (SIGKILL, no chance to clean up) while it holds the
# terminal: the launcher gives the terminal back whole before its line and its end, so the
# shell is usable: the shell's modes (stty -g), the normal screen, the cursor shown.
set -u
bin=$1
[ -x "$bin/zorvantik" ] && [ -x "$bin/menue" ] || { echo "no launcher or menue in $bin"; exit 1; }

work=$(mktemp -d)
sock=zvkilled-$$
. "$(dirname -- "$0")/session.sh"

fail() { echo "FAIL: $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

mkdir -p "$work/suite" "$work/race"
cp "$bin/zorvantik" "$bin/menue" "$work/suite/"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color sh" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
wait_screen 'zv\$' || fail "the shell does not start"
tm send-keys -t zv -l "cd $work/race && stty -g > $work/before && $work/suite/zorvantik; echo \$? > $work/rc; stty -g > $work/after"
tm send-keys -t zv Enter
wait_screen "Programm beenden" || fail "the menu is not drawn"
# This session's menue: the child of the launcher, the child of the pane's shell.
shell=$(tm display-message -p -t zv '#{pane_pid}')
launcher=$(ps -o pid= --ppid "$shell" | tr -d ' ' | head -1)
menue=$(ps -o pid= --ppid "$launcher" | tr -d ' ' | head -1)
[ -n "$menue" ] || fail "no menue process"
kill -KILL "$menue"

wait_file "$work/after" || fail "the shell did not go on after the launcher"
[ "$(cat "$work/rc")" = 137 ] || fail "the launcher ended with $(cat "$work/rc"), expected 137"
[ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "terminal modes changed"
[ "$(tm display-message -p -t zv '#{alternate_on}')" = 0 ] || fail "still in the alternate screen"
[ "$(tm display-message -p -t zv '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden"
pane_shows "'menue' wurde durch Signal 9 beendet" || fail "no line about the killed program"
# The line stands on the shell's screen, not over the menu it drew.
pane_shows "Programm beenden" && fail "the menu is still on the screen"
echo "all checks passed"
