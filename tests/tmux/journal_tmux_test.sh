#!/bin/sh
# A heat in a real terminal whose window is closed (SIGHUP) while the penalties are typed:
# the next start of zeitnahm asks for the interrupted run, J shows the penalty already typed
# and asks the other, and the protocol then holds the run with every lap and both penalties.
set -u
bin=$(CDPATH= cd -- "$1" && pwd)
[ -x "$bin/zeitnahm" ] || { echo "no program $bin/zeitnahm"; exit 1; }

work=$(mktemp -d)
sock=zvjournal-$$
. "$(dirname -- "$0")/tmuxbase.sh"
trap cleanup EXIT INT TERM

fail() { echo "FAIL: $*"; tm capture-pane -p -t zv:run 2>/dev/null; exit 1; }
run_shows() { tm capture-pane -p -t zv:run 2>/dev/null | grep -Eq -- "$1"; }
expect() { poll_times 300 run_shows "$1" || fail "$2"; }
keys() {
  for k in "$@"; do
    case $k in
      Enter) tm send-keys -t zv:run "$k" ;;
      *) tm send-keys -t zv:run -l "$k" ;;
    esac
    sleep 0.15
  done
}

# The race folder: four drivers, the default lap keys, a race G = 2, H = 1 set up headless.
race=$work/race
make_race_folder "$race"
printf '%s\n' '"N"' 25 '"rennen"' Enter Esc 25 '"2"' Enter 25 '"1"' Enter Enter 25 '"0"' \
  Esc Esc Enter Enter '"1"' Enter '"2"' Enter '"3"' Enter '"4"' Enter Enter '"J"' > "$work/setup"
(cd "$race" && ZV_KEYS=$work/setup ZV_PORT=sim "$bin/zeitnahm" > "$work/setup.out" 2>&1) ||
  fail "the race is not set up: $(cat "$work/setup.out")"
[ -f "$race/rennen.pro" ] || fail "no protocol after the set-up"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "sh" || { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
start_zeitnahm() {
  tm new-window -d -t zv -n run \
    "cd $race && sh -c 'echo \$\$ > $work/pid; exec env TERM=tmux-256color ZV_PORT=sim ZV_PORT_VIEW=$work/bahn.view $bin/zeitnahm'; echo \$? > $work/rc; sleep 30"
}

start_zeitnahm
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol"
keys J Enter
expect "1 Vorlauf, Gruppe A" "no run screen"
keys Enter
sleep 0.5
for lap in 1 2 1; do keys "$lap"; sleep 0.3; done
keys Enter J
expect "Abzugsrunden eingeben" "no penalty entry"
keys 3 Enter
expect "2, Nach2 Vorn2 :" "the second driver's penalty is not asked"
[ -s "$race/rennen.jnl" ] || fail "no journal while the penalties are typed"
# The window is closed: the terminal hangs up on zeitnahm.
pid=$(cat "$work/pid")
tm kill-window -t zv:run
poll_times 100 sh -c "! kill -0 $pid 2>/dev/null" || fail "zeitnahm went on after the hang-up"
rm -f "$work/rc"
records=$(tr -d '\r' < "$race/rennen.pro" | grep -c '^# 1#$')
[ "$records" = 0 ] || fail "the run was recorded before its penalties were typed"
grep -q ' ABZUG 1 3 ' "$race/rennen.jnl" || fail "the penalty typed is not in the journal"

start_zeitnahm
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol again"
keys J Enter
expect "Unterbrochenen Lauf 1 wiederherstellen" "the interrupted run is not offered"
run_shows "3 Runden gez" || fail "the question does not tell the laps counted"
keys J
expect "1, Nach1 Vorn1 : 3" "the penalty typed before is not kept"
keys 5 Enter
poll_times 200 test -s "$work/rc" || fail "zeitnahm did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "zeitnahm ended with $(cat "$work/rc")"
[ -e "$race/rennen.jnl" ] && fail "the journal is left after the record"

# The record: driver 1 two laps and 3 penalty laps, driver 2 one lap and 5.
record=$(tr -d '\r' < "$race/rennen.pro" | sed -n '/^ENDE DER EINSTELLUNGEN$/,$p')
d1=$(echo "$record" | sed -n '/^1,Nach1,Vorn1$/{n;p;n;p}' | tr '\n' ' ')
d2=$(echo "$record" | sed -n '/^2,Nach2,Vorn2$/{n;p;n;p}' | tr '\n' ' ')
[ "$d1" = "2 3 " ] || fail "driver 1: laps and penalty $d1"
[ "$d2" = "1 5 " ] || fail "driver 2: laps and penalty $d2"
echo "$record" | grep -q '^# 1#$' || fail "no record of run 1"
echo "all checks passed"
