#!/bin/sh
# Runs menue in a detached tmux session of its own (own socket, 80 x 25, UTF-8) and checks
# the drawn screen, the colours, the keys, the exit codes, resize, stop/continue, SIGTERM,
# and that the terminal is back in its normal modes afterwards.
set -u
. "$(dirname "$0")/testlib.sh"
bin=$1
menue=$bin/menue
[ -x "$menue" ] || { echo "no program $menue"; exit 1; }


# Polls until the pane shows the pattern (grep -E) or about 10 s have passed; with "not"
# first, until it no longer shows it.
wait_screen() {
  want=0
  if [ "$1" = not ]; then want=1; shift; fi
  target=$1 pattern=$2 i=0
  while [ $i -lt 200 ]; do
    tm has-session -t zv 2>/dev/null || { echo "tmux server is gone"; exit 1; }
    tm capture-pane -p -t "$target" 2>/dev/null | grep -Eq -- "$pattern"
    [ $? -eq $want ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}
wait_file() {
  i=0
  while [ $i -lt 200 ]; do
    [ -s "$1" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}

start_tmux zvtest

# Starts menue in a new window; afterwards its exit code and the terminal modes are saved.
# The window's shell runs it as a job of its own (set -m), as an interactive shell would,
# so that a stop signal really stops it.
n=0
start_menue() {
  n=$((n + 1))
  win=case$n
  cat > "$work/run$n.sh" <<RUN
sh -c 'echo \$\$ > $work/pid$n; exec $menue'
echo \$? > $work/rc$n
stty -a > $work/stty$n
RUN
  tm new-window -d -n "$win" -t zv "sh -c 'set -m; sh $work/run$n.sh; sleep 600'"
  wait_screen "zv:$win" "Programm beenden" || fail "$win: the menu is not drawn"
}

# Checks the exit code and that echo and canonical input are on again.
expect_end() {
  what=$1 code=$2
  if ! wait_file "$work/rc$n"; then
    fail "$what: menue did not end"
    return
  fi
  got=$(cat "$work/rc$n")
  [ "$got" = "$code" ] || fail "$what: exit code $got, expected $code"
  wait_file "$work/stty$n" || { fail "$what: no terminal modes"; return; }
  grep -Eq '(^| )echo( |$)' "$work/stty$n" || fail "$what: echo is not back on"
  grep -Eq '(^| )icanon( |$)' "$work/stty$n" || fail "$what: canonical input is not back on"
  grep -Eq '(^| )isig( |$)' "$work/stty$n" || fail "$what: signal keys are not back on"
}

# The screen as drawn: title, entries and footer in UTF-8 at their places.
start_menue
screen=$(tm capture-pane -p -t "zv:$win")
echo "$screen" | sed -n 7p | grep -q '╔════════>> Hauptmenü <<════════╗' || fail "title row: $(echo "$screen" | sed -n 7p)"
for entry in "Starter bearbeiten" "Zeitnehmung" "Ergebniss-Bildschirm" "Ergebniss-Drucker" \
  "Einstellungen" "Statistik" "Zeitanzeige" "Ampel resetten" "Programm beenden"; do
  echo "$screen" | grep -q "║      $entry" || fail "entry $entry is missing"
done
echo "$screen" | sed -n 24p | grep -q '╚══════ Bitte wählen Sie ═══════╝' || fail "footer row"
echo "$screen" | sed -n 25p | grep -q 'Zeitnehmung starten' || fail "hint row: $(echo "$screen" | sed -n 25p)"
# Colours, as the nearest of the 256-colour terminal's fixed colours: the frame yellow (227)
# on blue (19), the highlight blue on brown (130).
colours=$(tm capture-pane -p -e -t "zv:$win")
esc=$(printf '\033')
echo "$colours" | grep -q "${esc}\[38;5;19m${esc}\[48;5;130mZeitnehmung" || fail "highlight is not blue on brown"
echo "$colours" | grep -q "${esc}\[38;5;227m${esc}\[48;5;19m" || fail "frame is not yellow on blue"
# Up moves the highlight to the first entry; Enter chooses it.
tm send-keys -t "zv:$win" Up
wait_screen "zv:$win" "Starterdatei laden" || fail "Up does not move the highlight"
tm send-keys -t "zv:$win" Enter
expect_end "Up Enter" 1

start_menue
tm send-keys -t "zv:$win" End Enter
expect_end "End Enter" 9

start_menue
tm send-keys -t "zv:$win" Escape
expect_end "Esc" 0

start_menue
tm send-keys -t "zv:$win" Enter
expect_end "Enter" 2

# A terminal too small shows a message until it is big enough again.
start_menue
tm resize-window -t "zv:$win" -x 60 -y 20
wait_screen "zv:$win" "Das Terminal ist zu klein" || fail "no message on a small terminal"
tm resize-window -t "zv:$win" -x 80 -y 25
wait_screen "zv:$win" "Hauptmenü" || fail "the menu does not come back after the resize"
tm send-keys -t "zv:$win" Down Enter
expect_end "Down Enter after a resize" 3

# Stopped from outside, the screen is left; continued, it is drawn again.
start_menue
pid=$(cat "$work/pid$n")
kill -TSTP "$pid"
wait_screen not "zv:$win" "Programm beenden" || fail "the stopped program still shows its screen"
i=0
while [ $i -lt 200 ] && [ "$(ps -o stat= -p "$pid" | cut -c1)" != T ]; do
  sleep 0.05
  i=$((i + 1))
done
[ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] || fail "menue is not stopped by SIGTSTP"
kill -CONT "$pid"
wait_screen "zv:$win" "Programm beenden" || fail "the screen is not drawn again after SIGCONT"
tm send-keys -t "zv:$win" Enter
expect_end "Enter after stop and continue" 2

# SIGTERM from outside: the program ends by the signal and the terminal is restored.
start_menue
kill -TERM "$(cat "$work/pid$n")"
expect_end "SIGTERM" 143

# Started in a terminal smaller than 80 x 25, menue refuses with a message and the run-time
# error 162, a code no menu entry uses.
tm new-session -d -x 60 -y 20 -s small \
  "$menue 2> $work/small.err; echo \$? > $work/small.rc; sleep 600"
if wait_file "$work/small.rc"; then
  [ "$(cat "$work/small.rc")" = 162 ] || fail "small terminal: exit code $(cat "$work/small.rc")"
  grep -q "Das Terminal ist zu klein: gebraucht werden 80 x 25 Zeichen, es hat 60 x 20" \
    "$work/small.err" || fail "small terminal: message $(cat "$work/small.err")"
else
  fail "small terminal: menue did not end"
fi

finish
