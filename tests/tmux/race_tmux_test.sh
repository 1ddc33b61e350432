#!/bin/sh
# A whole group race in a real terminal through the launcher, typed as a race official
# would: the set-up (two groups of two, one heat each), both heats, the hand-over to the
# finals (zeitnahm 99, finale 77, zeitnahm FINALE) and both finals, with no step outside
# the suite. Afterwards the protocol holds the four runs, the finals file the ranking, and
# the terminal has the modes the shell gave it.
set -u
bin=$1
for p in zorvantik menue zeitnahm finale; do
  [ -x "$bin/$p" ] || { echo "no program $bin/$p"; exit 1; }
done

work=$(mktemp -d)
sock=zvrace-$$
. "$(dirname -- "$0")/session.sh"

fail() { echo "FAIL: $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

expect() { wait_screen "$1" || fail "$2"; }
# Keys one by one, as typed, with a short pause after each.
keys() {
  for k in "$@"; do
    case $k in
      Enter | End | Down | Up | C-y | C-c | C-z | C-s | C-q | 'C-\') tm send-keys -t zv "$k" ;;
      *) tm send-keys -t zv -l "$k" ;;
    esac
    sleep 0.15
  done
}
# Esc, and nothing more until the screen it leads to is shown: a program that reads the Esc
# late (a loaded machine) would find the next key behind it and take both for Alt+key.
escape() {
  tm send-keys -t zv Escape
  expect "$1" "$2"
}

# The race folder: four drivers with start numbers 1 to 4, the default lap keys 1 to 4.
make_race_folder "$work/race"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "env PS1='zv$ ' TERM=tmux-256color sh" ||
  { echo "SKIP: tmux does not start"; exit 77; }
tm set-option -g escape-time 0
expect 'zv\$' "the shell does not start"
keys "cd $work/race && stty -g > $work/before && ZV_PORT=sim ZV_PORT_VIEW=$work/bahn.view ZV_SOUND=$work/sound $bin/zorvantik; echo \$? > $work/rc; stty -g > $work/after" Enter

# Set-up: protocol "rennen", 2 groups, 1 heat, none struck, drivers 1 2 | 3 4.
expect "Programm beenden" "no main menu"
keys Enter
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol"
keys N C-y rennen Enter
expect "Austragungsmodus" "no choice of the kind of race"
escape "Wieviele Vorlaufgruppen" "no race form"
keys C-y 2 Enter C-y 1 Enter Enter C-y 0
escape "Fahrerdatei aus" "the form does not end on Esc"
escape "Inhaltsverzeichnis von" "no choice of the driver file"
keys Enter Enter 1 Enter 2 Enter 3 Enter 4 Enter Enter J
expect "Programm beenden" "no main menu after the set-up"
[ -f rennen.pro ] || [ -f "$work/race/rennen.pro" ] || fail "no protocol after the set-up"

# One run: load the protocol, start, the lap keys, end it (confirmed), no penalties.
run() {
  title=$1
  shift
  keys Enter
  expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol ($title)"
  keys J Enter
  timed "$title" "$@"
}
timed() {
  title=$1
  shift
  expect "$title" "the run \"$title\" is not shown"
  keys Enter
  sleep 0.5
  for lap in "$@"; do keys "$lap"; sleep 0.3; done
  keys Enter J 0 Enter 0 Enter
  expect "Programm beenden" "no main menu after \"$title\""
}
# Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S and Ctrl+Q typed during a heat neither end nor stop it.
run " 1 Vorlauf, Gruppe A" 1 1 2 C-c C-z 'C-\' C-s C-q
run " 1 Vorlauf, Gruppe B" 3 4 4

# The first final: zeitnahm hands over, finale shows the groups, the final is timed.
keys Enter
expect "Bestehendes Protokoll laden" "zeitnahm does not ask for the protocol (finals)"
keys J Enter
expect "B-FINALE" "finale does not show the final groups"
screen=$(tm capture-pane -p -t zv)
echo "$screen" | sed -n 5p | grep -q '^    B-FINALE                 A-FINALE' || fail "headings: $(echo "$screen" | sed -n 5p)"
keys Enter
timed "FINALE Gruppe B" 2 3 3
run "FINALE Gruppe A" 1 4 4
keys End Enter

wait_file "$work/after" || fail "the shell did not go on after the launcher"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the launcher ended with $(cat "$work/rc" 2>/dev/null)"
[ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "terminal modes changed"

# Heats 1 and 2, then the finals B (drivers 2 and 3, the two worst) and A (1 and 4).
pro=$work/race/rennen.pro
markers=$(tr -d '\r' < "$pro" | grep -E '^#( [0-9]|[0-9][0-9])#$' | tr '\n' ' ')
[ "$markers" = "# 0# # 1# # 2# # 3# # 4# " ] || fail "run markers: $markers"
finalists=$(tr -d '\r' < "$pro" | sed -n '/^# 2#$/,$p' | grep -E '^[0-9]+,Nach' | tr '\n' ' ')
[ "$finalists" = "2,Nach2,Vorn2 3,Nach3,Vorn3 1,Nach1,Vorn1 4,Nach4,Vorn4 " ] || fail "finalists: $finalists"
order=$(tr -d '\r' < "$work/race/rennen.FIN" | sed -n '1p;5p;9p;13p' | cut -d, -f1 | tr '\n' ' ')
[ "$order" = "2 3 4 1 " ] || fail "finals file order: $order"
echo "all checks passed"
