#!/bin/sh
# A heat in a real terminal counted by a lap counter: bahnsim plays the counter on a
# pseudo-terminal with two cars (0.9 s and 1.1 s a lap from the start), zeitnahm takes it by
# ZV_LAPSOURCE. The run screen shows the laps as they come; the protocol holds exactly the
# counter's stamps, negated, and the counter got the start and the stop.
set -u
bin=$1
for p in zeitnahm bahnsim; do
  [ -x "$bin/$p" ] || { echo "no program $bin/$p"; exit 1; }
done

work=$(mktemp -d)
sock=zvcounter-$$
. "$(dirname -- "$0")/session.sh"
simpid=
trap '[ -n "$simpid" ] && kill "$simpid" 2>/dev/null; cleanup' EXIT INT TERM

fail() {
  echo "FAIL: $*"
  tm capture-pane -p -t zv 2>/dev/null
  cat "$work/sim.log" 2>/dev/null
  exit 1
}
expect() { wait_screen "$1" || fail "$2"; }
keys() {
  for k in "$@"; do
    case $k in
      Enter | C-y) tm send-keys -t zv "$k" ;;
      *) tm send-keys -t zv -l "$k" ;;
    esac
    sleep 0.15
  done
}
escape() {
  tm send-keys -t zv Escape
  expect "$1" "$2"
}

# The race folder: four drivers with start numbers 1 to 4.
make_race_folder "$work/race"

"$bin/bahnsim" zround --link "$work/counter" --laps 1=0.9,2=1.1 > "$work/sim.log" 2>&1 &
simpid=$!
poll test -L "$work/counter" || fail "bahnsim made no device"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color sh" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
expect 'zv\$' "the shell does not start"
keys "cd $work/race && ZV_PORT=sim ZV_SOUND=$work/sound ZV_LAPSOURCE=zround:$work/counter $bin/zeitnahm; echo \$? > $work/rc" Enter

# Set-up: protocol "rennen", 2 groups, 1 heat, none struck, drivers 1 2 | 3 4.
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol"
keys N C-y rennen Enter
expect "Austragungsmodus" "no choice of the kind of race"
escape "Wieviele Vorlaufgruppen" "no race form"
keys C-y 2 Enter C-y 1 Enter Enter C-y 0
escape "Fahrerdatei aus" "the form does not end on Esc"
escape "Inhaltsverzeichnis von" "no choice of the driver file"
keys Enter Enter 1 Enter 2 Enter 3 Enter 4 Enter Enter J
wait_file "$work/rc" || fail "zeitnahm did not end after the set-up"

# The first heat, counted by the counter; ended once driver 1 has three laps on the screen.
rm -f "$work/rc"
keys "ZV_PORT=sim ZV_SOUND=$work/sound ZV_LAPSOURCE=zround:$work/counter $bin/zeitnahm; echo \$? > $work/rc" Enter
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol (run)"
keys J Enter
expect " 1 Vorlauf, Gruppe A" "the run is not shown"
keys Enter
# Row 7 is driver 1's, the laps in its third column.
laps_of_one() {
  laps=$(tm capture-pane -p -t zv | sed -n 7p | awk -F'│' '{ gsub(/ /, "", $3); print $3 }')
  [ -n "$laps" ] && [ "$laps" -ge 3 ] 2>/dev/null
}
poll laps_of_one || fail "the counter's laps do not show on the run screen"
keys Enter J 0 Enter 0 Enter
wait_file "$work/rc" || fail "zeitnahm did not end after the run"
[ "$(cat "$work/rc")" = 0 ] || fail "zeitnahm ended with $(cat "$work/rc")"

# Driver 1: -90, -180, -270 ...; driver 2: -110, -220 ... (exact multiples, as stamped).
pro=$work/race/rennen.pro
entries() { tr -d '\r' < "$pro" | sed -n "/^$1,Nach$1,Vorn$1\$/,/^Ende Fahrer/p" | sed '1,3d;$d' | tr '\n' ' '; }
one=$(entries 1)
two=$(entries 2)
case "$one" in "-90 -180 -270 "*) ;; *) fail "driver 1's entries: $one" ;; esac
case "$two" in "-110 -220 "*) ;; *) fail "driver 2's entries: $two" ;; esac
for e in $one $two; do
  [ "$e" -lt 0 ] || fail "an entry not from the counter: $e"
done
n=1
for e in $one; do [ "$e" = "-$((n * 90))" ] || fail "driver 1's lap $n: $e"; n=$((n + 1)); done
n=1
for e in $two; do [ "$e" = "-$((n * 110))" ] || fail "driver 2's lap $n: $e"; n=$((n + 1)); done
grep -q 'RX %I&' "$work/sim.log" || fail "the counter got no start"
grep -q 'RX %F&' "$work/sim.log" || fail "the counter got no stop"
echo "all checks passed"
