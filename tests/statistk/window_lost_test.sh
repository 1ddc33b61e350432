#!/bin/sh
# statistk in a real terminal (tmux with its own socket) while its X server goes away under
# the open lap curves: killed, stopped so that it never answers again (Esc is then pressed
# in the terminal), or the window destroyed by another client. Each way the program ends
# within seconds with the run-time error of a lost screen, and the terminal's modes are
# whole again.
# Exit code 77 (skipped) only where Xvfb, tmux or xdotool are missing or Xvfb fails.
set -u
bin=$1 demo=$2
for tool in Xvfb tmux xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
sock=zvlost-$$
xpid=
tm() { tmux -L "$sock" -f /dev/null "$@"; }
stop_x() {
  [ -n "$xpid" ] || return 0
  kill -CONT "$xpid" 2>/dev/null
  kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  xpid=
}
cleanup() {
  if [ -s "$work/pid" ] && kill -0 "$(cat "$work/pid")" 2>/dev/null; then
    kill -9 "$(cat "$work/pid")" 2>/dev/null
  fi
  tm kill-server >/dev/null 2>&1
  stop_x
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL ($case): $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

# Polls until the command succeeds, for up to about 30 s.
eventually() {
  i=0
  while [ $i -lt 600 ]; do
    "$@" && return 0
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}
pane_shows() { tm capture-pane -p -t zv 2>/dev/null | grep -Eq -- "$1"; }
window_there() { [ -n "$(DISPLAY=$display xdotool search --classname statistk 2>/dev/null)" ]; }
ended() { [ -s "$work/rc" ]; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ZV_KEYS ZV_SCREENS ZV_GRAPHICS ZV_MOUSE SDL_VIDEODRIVER WAYLAND_DISPLAY

# Each case: how the server goes away, and the keys typed in the terminal afterwards.
for case in killed stopped destroyed; do
  rm -rf "$work/race" "$work/rc" "$work/pid" "$work/stty.after" "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xpid=$!
  eventually test -s "$work/display" || { echo "SKIP: Xvfb did not start"; exit 77; }
  display=:$(head -1 "$work/display")

  mkdir "$work/race" && cp "$demo" "$work/race/demo.pro"
  cat > "$work/run.sh" <<RUN
cd $work/race
stty -g > $work/stty.before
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
  sleep 0.5

  case $case in
    killed) stop_x ;;
    stopped) kill -STOP "$xpid" && tm send-keys -t zv Escape ;;
    destroyed) DISPLAY=$display xdotool windowclose "$(DISPLAY=$display xdotool search --classname statistk | head -1)" ;;
  esac
  eventually ended || fail "statistk still runs after its X server went away"
  [ "$(cat "$work/rc")" = 162 ] || fail "exit code $(cat "$work/rc"), standard error: $(cat "$work/err")"
  grep -q "Runtime error 162" "$work/err" || fail "no run-time error line: $(cat "$work/err")"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes changed"
  [ "$(tm display -p -t zv '#{alternate_on}')" = 0 ] || fail "the terminal stays on the program's screen"
  tm kill-server >/dev/null 2>&1
  stop_x
done
echo "ok"
