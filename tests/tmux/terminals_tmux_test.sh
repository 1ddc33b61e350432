#!/bin/sh
# menue in tmux panes of its own: terminal types whose descriptions carry padding (vt100,
# vt220) draw cleanly, and every signal whose default ends the program gives the terminal
# back exactly as it was (stty -g before and after); SIGXFSZ does not end it.
set -u
. "$(dirname "$0")/testlib.sh"
bin=$1
menue=$bin/menue
[ -x "$menue" ] || { echo "no program $menue"; exit 1; }

start_tmux zvterms

# Starts menue with TERM=$1 in a new window; the pane's modes are saved before and after,
# with its exit code.
n=0
start_menue() {
  n=$((n + 1))
  win=zv:case$n
  cat > "$work/run$n.sh" <<RUN
stty -g > $work/before$n
TERM=$1 sh -c 'echo \$\$ > $work/pid$n; exec $menue'
echo \$? > $work/rc$n.tmp
stty -g > $work/after$n
mv $work/rc$n.tmp $work/rc$n
RUN
  tm new-window -d -n "case$n" -t zv "sh $work/run$n.sh; sleep 600"
  wait_for 'tm capture-pane -p -t "$win" | grep -q "Programm beenden"' || fail "$1: the menu is not drawn"
}

# Waits for the end and compares the exit code and the modes.
expect_end() {
  what=$1 code=$2
  wait_for '[ -s "$work/rc$n" ]' || { fail "$what: menue did not end"; return; }
  [ "$(cat "$work/rc$n")" = "$code" ] || fail "$what: exit code $(cat "$work/rc$n"), expected $code"
  cmp -s "$work/before$n" "$work/after$n" || fail "$what: terminal modes $(cat "$work/after$n"), before $(cat "$work/before$n")"
}

# Padding in the terminal description ($<2>, $<5>) is never shown, and the frame stays on its
# row: the title on row 7, the hint on row 25.
for term in vt100 vt220; do
  start_menue $term
  screen=$(tm capture-pane -p -t "$win")
  echo "$screen" | grep -q '\$<' && fail "$term: padding shows as text"
  echo "$screen" | sed -n 7p | grep -q 'Hauptmenü' || fail "$term: row 7 is \"$(echo "$screen" | sed -n 7p)\""
  echo "$screen" | sed -n 25p | grep -q 'Zeitnehmung starten' || fail "$term: row 25 is \"$(echo "$screen" | sed -n 25p)\""
  tm send-keys -t "$win" Escape
  expect_end "$term Esc" 0
done

# Every signal that ends the program by default: it ends by that signal, modes restored.
# Linux signal numbers.
for pair in HUP:1 INT:2 QUIT:3 ABRT:6 USR1:10 USR2:12 PIPE:13 ALRM:14 TERM:15 XCPU:24 \
  VTALRM:26 PROF:27; do
  sig=${pair%:*} number=${pair#*:}
  start_menue xterm-256color
  kill -$sig "$(cat "$work/pid$n")"
  expect_end "SIG$sig" $((128 + number))
done

# A file-size limit signal is ignored: the program carries on and ends as usual.
start_menue xterm-256color
kill -XFSZ "$(cat "$work/pid$n")"
sleep 0.2
tm send-keys -t "$win" Enter
expect_end "SIGXFSZ, then Enter" 2

finish
