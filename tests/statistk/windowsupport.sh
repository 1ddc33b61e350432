# Shared by the window tests (sourced): the tools they need, tmux on the test's own socket
# ($sock), polling, and an Xvfb of the test's own on a display it picks itself.

# Exit code 77 (skipped) when one of the tools is missing.
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

. "$(dirname -- "$0")/../tmux/tmuxbase.sh"

# Polls until the command succeeds, for up to about 30 s (sanitizer builds under a full
# parallel test run start slowly).
eventually() { poll_times 600 "$@"; }

# Starts Xvfb, which writes its display number to $work/display: sets xpid and display;
# exit code 77 when it does not start. The screen is 1280 x 1024 (the chart window scaled
# x2) unless $1 names another size (800x600: scaled x1).
start_xvfb() {
  rm -f "$work/display"
  # -noreset keeps it up between clients, as a desktop's server is (else it starts over
  # whenever the chart window closes, and the next one finds no display).
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xpid=$!
  eventually test -s "$work/display" || { echo "SKIP: Xvfb did not start"; exit 77; }
  display=:$(head -1 "$work/display")
}

window_id() { DISPLAY=$display xdotool search --classname statistk 2>/dev/null | head -1; }
window_there() { [ -n "$(window_id)" ]; }

# statistk ($bin) on a fresh copy of the demo race ($demo) in the tmux session zv, shown on
# the Xvfb, led to the lap curves of the first heat in its window. Its pid lands in
# $work/pid, its standard error in $work/err, its exit code in $work/rc and the terminal's
# modes before and after in $work/stty.before and $work/stty.after. Calls the test's fail.
open_first_curves() {
  rm -rf "$work/race" "$work/rc" "$work/pid" "$work/err" "$work/stty.after"
  mkdir "$work/race" && cp "$demo" "$work/race/demo.pro"
  cat > "$work/run.sh" <<RUN
cd $work/race
stty -g > $work/stty.before
# The display's GL driver keeps memory to the end: no leak report for a sanitizer build.
ASAN_OPTIONS=\${ASAN_OPTIONS:-}:detect_leaks=0 DISPLAY=$display sh -c 'echo \$\$ > $work/pid; exec $bin/statistk' 2>$work/err
echo \$? > $work/rc
stty -g > $work/stty.after
RUN
  tm new-session -d -x 80 -y 25 -s zv "sh $work/run.sh; sleep 600" || fail "tmux does not start"
  tm set-option -g escape-time 0
  eventually pane_shows "demo.pro" || fail "no file chooser"
  tm send-keys -t zv Enter
  eventually pane_shows "Dateiauswahl" || fail "no statistics menu"
  tm send-keys -t zv Enter
  eventually pane_shows "Vorlauf, Gruppe A" || fail "no run list"
  tm send-keys -t zv Enter
  eventually window_there || fail "no SDL window"
}
