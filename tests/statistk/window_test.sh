#!/bin/sh
# statistk in a real terminal (tmux with its own socket) beside a real SDL window on an X
# server of the test's own (Xvfb), with the window scaled x1 and x2. The pointer is moved as
# a user moves it: out of the window and back in, in steps, or on from where the panel put
# it; a left press held on ">" or "<" steps through the runs, each new panel puts the
# pointer where the last press was (before any press at the range's corner 9,9), Esc brings
# the menu back, and the terminal's modes are whole at the end.
# Exit code 77 (skipped) only where Xvfb, tmux, xdotool or xwd are missing or Xvfb fails.
set -u
bin=$1 demo=$2
. "$(dirname "$0")/windowsupport.sh"
need_tools Xvfb tmux xdotool xwd

work=$(mktemp -d)
sock=zvstat-$$
xpid=
stop_x() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  xpid=
}
cleanup() {
  if [ -s "$work/pid" ] && kill -0 "$(cat "$work/pid")" 2>/dev/null; then
    kill "$(cat "$work/pid")"
    sleep 0.5
    kill -9 "$(cat "$work/pid")" 2>/dev/null
  fi
  tm kill-server >/dev/null 2>&1
  stop_x
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL (x$scale): $*"; tm capture-pane -p -t zv 2>/dev/null; exit 1; }

x_do() { DISPLAY=$display xdotool "$@"; }
window_gone() { [ -z "$(window_id)" ]; }
shot() { DISPLAY=$display xwd -silent -id "$(window_id)" > "$1"; }
# The picture once it stands still (two shots alike).
steady_shot() {
  shot "$1" && sleep 0.2 && shot "$work/again.xwd" && cmp -s "$1" "$work/again.xwd"
}
pointer() { x_do getmouselocation --shell | sed -n "s/^$1=//p"; }
# Whether the pointer stands on picture pixel (px, py), within one pixel of the picture.
pointer_at() {
  ax=$(pointer X) ay=$(pointer Y)
  ex=$((wx + $1 * scale)) ey=$((wy + $2 * scale))
  [ $((ax - ex)) -ge -$scale ] && [ $((ax - ex)) -le $((2 * scale)) ] &&
    [ $((ay - ey)) -ge -$scale ] && [ $((ay - ey)) -le $((2 * scale)) ]
}
# The pointer out at the screen's far corner, then in steps to picture pixel (px, py).
walk_in_to() {
  x_do mousemove $((screen_w - 2)) $((screen_h - 2))
  sleep 0.1
  fx=$((screen_w - 2)) fy=$((screen_h - 2)) tx=$((wx + $1 * scale)) ty=$((wy + $2 * scale))
  i=1
  while [ $i -le 12 ]; do
    x_do mousemove $((fx + (tx - fx) * i / 12)) $((fy + (ty - fy) * i / 12))
    sleep 0.02
    i=$((i + 1))
  done
}
# A held left press, released once the picture is the one of $1 (same: 0) or no longer it
# (other: 1), or after 5 s; true when it came to that.
hold_until() {
  x_do mousedown 1
  i=0
  while [ $i -lt 100 ]; do
    shot "$work/now.xwd" && cmp -s "$work/now.xwd" "$1"
    [ $? = "$2" ] && break
    sleep 0.05
    i=$((i + 1))
  done
  x_do mouseup 1
  [ $i -lt 100 ]
}
hold_until_picture() { hold_until "$1" 0; }
hold_until_other() { hold_until "$1" 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ZV_KEYS ZV_SCREENS ZV_GRAPHICS ZV_MOUSE SDL_VIDEODRIVER WAYLAND_DISPLAY

for size in 800x600 1280x1024; do
  scale=?
  start_xvfb "$size"
  screen_w=${size%x*} screen_h=${size#*x}
  # The chooser, then "Kurven" and the first heat.
  open_first_curves
  eventually steady_shot "$work/run1.xwd" || fail "no steady picture of the first run"
  eval "$(x_do getwindowgeometry --shell "$(window_id)")"
  wx=$X wy=$Y scale=$((WIDTH / 640))
  [ "$scale" -ge 1 ] || fail "window of width $WIDTH"
  [ "$size" = 800x600 ] && [ "$scale" != 1 ] && fail "expected a window scaled x1"
  [ "$size" = 1280x1024 ] && [ "$scale" != 2 ] && fail "expected a window scaled x2"
  # Before any press the panel puts the pointer at (0, 0), within the ranges: (9, 9).
  eventually pointer_at 9 9 || fail "pointer at $(pointer X),$(pointer Y), not at 9,9 of the picture"

  # In from outside the window onto ">" (56, 43): the second run.
  walk_in_to 56 43
  # A user sees the pointer where xdotool put it; the press must count there.
  hold_until_other "$work/run1.xwd" || fail "a press on > did not draw the next run"
  eventually steady_shot "$work/run2.xwd" || fail "no steady picture of the second run"
  cmp -s "$work/run1.xwd" "$work/run2.xwd" && fail "the second run looks like the first"
  # The new panel put the pointer where the press was.
  eventually pointer_at 56 43 || fail "pointer at $(pointer X),$(pointer Y) after the press, not at 56,43"

  # On from there, where the panel warped it, to "<" (24, 43): the first run again.
  x_do mousemove_relative -- $((-32 * scale)) 0
  hold_until_picture "$work/run1.xwd" || fail "a press on < after the warp did not go back to the first run"
  eventually pointer_at 24 43 || fail "pointer at $(pointer X),$(pointer Y) after the press, not at 24,43"

  # Out and in again onto ">" once more.
  walk_in_to 56 43
  hold_until_picture "$work/run2.xwd" || fail "a second press on > from outside did nothing"

  # Esc in the terminal: the window closes and the menu is back; then "Zurueck".
  tm send-keys -t zv Escape
  eventually window_gone || fail "the window stayed open after Esc"
  eventually pane_shows "Mittlere Zeiten" || fail "no menu after Esc"
  tm send-keys -t zv End Enter
  eventually test -s "$work/stty.after" || fail "statistk did not end"
  [ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes changed"
  tm kill-server >/dev/null 2>&1
  stop_x
done
echo "ok"
