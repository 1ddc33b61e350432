#!/bin/sh
# A correction in a real terminal through the launcher, as the race official makes it:
# Ergebniss-Bildschirm, the demo race, F3 on its first heat, a lap deleted (Del) and kept
# (F10). Afterwards the protocol holds one lap less, the correction log its three lines, and
# the terminal has the modes the shell gave it.
set -u
bin=$1
[ -x "$bin/zorvantik" ] || { echo "no program $bin/zorvantik"; exit 1; }

work=$(mktemp -d)
sock=zvkorr-$$
. "$(dirname -- "$0")/session.sh"

fail() { echo "FAIL: $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }
expect() { wait_screen "$1" || fail "$2"; }
key() { tm send-keys -t zv "$1"; sleep 0.15; }

src=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd)
mkdir -p "$work/race"
cp "$src/data/demo/"* "$work/race/"
before=$(cat "$work/race/demo.pro" | wc -c)

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color sh" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
expect 'zv\$' "the shell does not start"
tm send-keys -t zv -l "cd $work/race && stty -g > $work/before && ZV_PORT=sim ZV_SOUND=$work/sound $bin/zorvantik; echo \$? > $work/rc; stty -g > $work/after"
key Enter

expect "Programm beenden" "no main menu"
key Down
key Enter
expect "Inhaltsverzeichnis von" "ergebnis offers no protocol"
key Enter
expect "F3: Lauf korrigieren" "the run menu does not offer the correction"
key F3
expect "Vorlauf, Gruppe A - Korrektur" "no correction screen"
key Tab
key DC
expect "19 Runden, 0 Abzug" "the deleted lap does not show"
key F10
expect "F3: Lauf korrigieren" "F10 does not lead back to the run menu"
key Escape
expect "Programm beenden" "no main menu after ergebnis"
key End
key Enter
wait_file "$work/after" || fail "the shell did not go on after the launcher"
[ "$(cat "$work/rc")" = 0 ] || fail "the launcher ended with $(cat "$work/rc")"
[ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "terminal modes changed"

after=$(cat "$work/race/demo.pro" | wc -c)
[ "$after" -lt "$before" ] || fail "the protocol did not lose a lap line ($before -> $after bytes)"
[ "$(tr -d '\r' < "$work/race/demo.kor" | wc -l)" = 3 ] || fail "log: $(cat "$work/race/demo.kor")"
tr -d '\r' < "$work/race/demo.kor" | grep -q 'Fahrer 1 Runde 1 gel' || fail "log names no deleted lap"
echo "all checks passed"
