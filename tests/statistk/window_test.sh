#!/bin/sh
# statistk in a real terminal (tmux with its own socket) beside a real SDL window on an X
# server of the test's own (Xvfb): the lap curves open in the window, a click on ">" draws
# the next run, Esc brings the menu back, and the terminal's modes are whole at the end.
# Exit code 77 (skipped) only where Xvfb, tmux, xdotool or xwd are missing or Xvfb fails.
set -u
bin=$1 demo=$2
. "$(dirname "$0")/windowsupport.sh"
need_tools Xvfb tmux xdotool xwd

work=$(mktemp -d)
sock=zvstat-$$
xpid=
cleanup() {
  if [ -s "$work/pid" ] && kill -0 "$(cat "$work/pid")" 2>/dev/null; then
    kill "$(cat "$work/pid")"
    sleep 0.5
    kill -9 "$(cat "$work/pid")" 2>/dev/null
  fi
  tm kill-server >/dev/null 2>&1
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL: $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

window_gone() { [ -z "$(window_id)" ]; }
shot() { DISPLAY=$display xwd -silent -id "$1" > "$2"; }

start_xvfb

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ZV_KEYS ZV_SCREENS ZV_GRAPHICS ZV_MOUSE SDL_VIDEODRIVER WAYLAND_DISPLAY
# The chooser, then "Kurven" and the first heat.
open_first_curves
# The first run's picture once it stands still (two shots alike, of the same window). The
# window is looked up again each time: SDL may put a new X window in place of the first while
# it sets up drawing, and the id found before then names nothing.
steady() {
  id=$(window_id)
  [ -n "$id" ] && shot "$id" "$work/run1.xwd" && sleep 0.2 && shot "$id" "$work/again.xwd" &&
    cmp -s "$work/run1.xwd" "$work/again.xwd" && [ "$(window_id)" = "$id" ]
}
eventually steady || fail "no steady picture of the first run"

# A click on ">" (56, 45 on the 640 x 480 screen, scaled with the window).
width=$(DISPLAY=$display xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
scale=$((width / 640))
[ "$scale" -ge 1 ] || fail "window of width $width"
# The click only once the pointer is seen over the button.
x=$((56 * scale)) y=$((45 * scale))
pointer_there() {
  id=$(window_id)
  [ -n "$id" ] || return 1
  DISPLAY=$display xdotool mousemove --window "$id" $x $y
  DISPLAY=$display xdotool getmouselocation --shell | grep -q "^WINDOW=$id$" &&
    [ "$(DISPLAY=$display xdotool getmouselocation --shell | sed -n 's/^X=//p')" -ge $((x - 2)) ]
}
changed() {
  shot "$id" "$work/run2.xwd" && ! cmp -s "$work/run1.xwd" "$work/run2.xwd"
}
# Without a window manager an X server sometimes drops the first click into a new window:
# up to three clicks, each given three seconds to show the next run.
clicks=0
until [ $clicks -eq 3 ]; do
  eventually pointer_there || fail "the pointer does not reach the > button"
  DISPLAY=$display xdotool click 1
  clicks=$((clicks + 1))
  i=0
  while [ $i -lt 60 ] && ! changed; do sleep 0.05; i=$((i + 1)); done
  changed && break
done
changed || fail "the click on > did not draw another run"
[ $clicks -gt 1 ] && echo "note: $clicks clicks needed"

# Esc in the terminal: the window closes and the menu is back; then "Zurueck".
tm send-keys -t zv Escape
eventually window_gone || fail "the window stayed open after Esc"
eventually pane_shows "Mittlere Zeiten" || fail "no menu after Esc"
tm send-keys -t zv End Enter
eventually test -s "$work/stty.after" || fail "statistk did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes changed"
echo "ok"
