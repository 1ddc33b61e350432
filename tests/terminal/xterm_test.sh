#!/bin/sh
# The programs in a real xterm with its default resources, on an Xvfb display of their own:
# the main menu's highlight is brown, Alt+H opens the help window in starter, and after a
# resize, grown again or not, the shell's prompt comes back on the row where it was. Pixels
# are read from window dumps (xwd). Exit code 77 (skipped) only when Xvfb cannot start.
set -u
. "$(dirname "$0")/../tmux/testlib.sh"
bin=$(cd "$1" && pwd)
xwdcells=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
for tool in Xvfb xterm xdotool xwd; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

# The xterms run one after the other on the test's own Xvfb.
begin_x_test


# Starts a default xterm of 80 x 25 running the shell commands read from standard input in
# a folder of its own; sets $wid. An xterm that ends before its window shows (it can fail to
# get a pty on a busy machine) is started once more.
n=0
start_xterm() {
  n=$((n + 1))
  mkdir -p "$work/race$n"
  { echo "cd $work/race$n"; cat; } > "$work/run$n.sh"
  for attempt in 1 2; do
    LC_ALL=C.UTF-8 LANG=C.UTF-8 xterm -geometry 80x25+0+0 -title "zvxterm$n" \
      -e sh "$work/run$n.sh" 2>>"$work/xterm.log" &
    xterm_pid=$!
    wid=
    wait_for 'wid=$(xdotool search --onlyvisible --name "^zvxterm$n\$" 2>/dev/null | head -n 1)
              [ -n "$wid" ] || ! kill -0 $xterm_pid 2>/dev/null'
    [ -n "$wid" ] && break
  done
  if [ -z "$wid" ]; then
    fail "xterm $n does not open: $(grep -v "cannot load font" "$work/xterm.log" | tail -n 6)"
    return 1
  fi
  xdotool windowfocus "$wid" 2>/dev/null
  return 0
}

# What cells x1..x2 of row y show now: "background RRGGBB other N" ("no dump" while the
# window cannot be dumped yet).
cells() {
  xwd -silent -nobdrs -id "$wid" > "$work/shot.xwd" 2>/dev/null || { echo "no dump"; return; }
  "$xwdcells" "$work/shot.xwd" "$@"
}
background() { cells "$@" | cut -d' ' -f2; }
other() { cells "$@" | cut -d' ' -f4; }

# 1. menue: the highlighted entry (row 12, columns 30-40) is blue on brown, the PC's brown
#    #AA5500 as the 256-colour terminal's #AF5F00, not xterm's dark yellow #CDCD00.
if start_xterm <<RUN
$bin/menue 2>err; echo \$? > rc
RUN
then
  wait_for 'drawn=$(background 1 80 1); [ "$drawn" != ffffff ] && [ "$drawn" != dump ]' ||
    fail "menue: nothing drawn"
  sleep 0.3
  colour=$(background 30 40 12)
  [ "$colour" = af5f00 ] || fail "menue: the highlight's background is #$colour, not brown #af5f00"
  [ "$(background 1 80 1)" = 0000af ] || fail "menue: the screen is not blue but #$(background 1 80 1)"
  xdotool key Escape
  wait_for '[ -s "$work/race$n/rc" ]' || fail "menue: Esc does not end it"
fi

# 2. starter: Alt+H typed into the name box opens the help window, whose text fills row 5.
if start_xterm <<RUN
$bin/starter 2>err; echo \$? > rc
RUN
then
  wait_for '[ "$(other 20 60 13)" -gt 0 ] 2>/dev/null' || fail "starter: no question drawn"
  sleep 0.3
  xdotool key n
  sleep 0.5
  [ "$(other 10 34 5)" = 0 ] || fail "starter: row 5 is not empty before Alt+H"
  xdotool key alt+h
  wait_for '[ "$(other 10 34 5)" -gt 0 ] 2>/dev/null' || fail "starter: Alt+H does not open the help window"
  [ "$(background 10 34 5)" = 0000af ] || fail "starter: the help window is #$(background 10 34 5)"
  xdotool key Escape Escape Escape
  sleep 0.3
  kill "$(xdotool getwindowpid "$wid" 2>/dev/null)" 2>/dev/null
fi

# 3. The prompt after a resize: the shell prints two lines, runs menue, the window shrinks
#    below 80 x 25 and grows again, Esc ends menue; the cursor is asked for its row (DSR).
if start_xterm <<RUN
$(prompt_check_commands "$bin" a b)
RUN
then
  wait_for '[ "$(background 30 40 12)" = af5f00 ]' || fail "resize: menue is not drawn"
  xdotool windowsize "$wid" 400 250
  sleep 0.5
  xdotool windowsize "$wid" 900 600
  sleep 0.5
  xdotool key Escape
  wait_for '[ -s "$work/race$n/row" ]' || fail "resize: no cursor report"
  row=$(cat "$work/race$n/row" 2>/dev/null)
  [ "$row" = 3 ] || fail "resize: the prompt comes back on row $row, not on row 3"
fi

# 4. The same, but menue ends while the window is still small: xterm has not moved the
#    shell's cursor, so nothing is taken back.
if start_xterm <<RUN
$(prompt_check_commands "$bin" a b)
RUN
then
  wait_for '[ "$(background 30 40 12)" = af5f00 ]' || fail "small: menue is not drawn"
  xdotool windowsize "$wid" 400 250
  sleep 0.5
  xdotool key Escape
  wait_for '[ -s "$work/race$n/row" ]' || fail "small: no cursor report"
  row=$(cat "$work/race$n/row" 2>/dev/null)
  [ "$row" = 3 ] || fail "small: the prompt comes back on row $row, not on row 3"
fi

finish
