#!/bin/sh
# statistk in a real terminal (tmux with its own socket) while its X server goes away under
# the open lap curves: killed, stopped so that it never answers again (Esc is then pressed
# in the terminal), or the window destroyed by another client. Each way the program ends
# within seconds with the run-time error of a lost screen, and the terminal's modes are
# whole again.
# Exit code 77 (skipped) only where Xvfb, tmux or xdotool are missing or Xvfb fails.
set -u
bin=$1 demo=$2
. "$(dirname "$0")/windowsupport.sh"
need_tools Xvfb tmux xdotool

work=$(mktemp -d)
sock=zvlost-$$
xpid=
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

ended() { [ -s "$work/rc" ]; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ZV_KEYS ZV_SCREENS ZV_GRAPHICS ZV_MOUSE SDL_VIDEODRIVER WAYLAND_DISPLAY

# Each case: how the window is lost (a silent server is only met by the next call, here
# the close after Esc).
for case in killed stopped destroyed; do
  start_xvfb
  open_first_curves
  sleep 0.5

  case $case in
    killed) stop_x ;;
    stopped) kill -STOP "$xpid" && tm send-keys -t zv Escape ;;
    destroyed) DISPLAY=$display xdotool windowclose "$(window_id)" ;;
  esac
  eventually pane_shows "Grafikbildschirm verloren" || fail "no message after the X server went away: $(cat "$work/err")"
  ended && fail "statistk ended before the message was read"
  tm send-keys -t zv Escape
  eventually ended || fail "statistk still runs after the message"
  [ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc"), standard error: $(cat "$work/err")"
  grep -q "Grafikbildschirm: " "$work/err" || fail "no reason on standard error: $(cat "$work/err")"
  grep -q "Runtime error" "$work/err" && fail "a run-time error: $(cat "$work/err")"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes changed"
  [ "$(tm display -p -t zv '#{alternate_on}')" = 0 ] || fail "the terminal stays on the program's screen"
  tm kill-server >/dev/null 2>&1
  stop_x
done
echo "ok"
