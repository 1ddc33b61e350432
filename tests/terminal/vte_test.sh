#!/bin/sh
# The shell's prompt after a resize in a VTE terminal (xfce4-terminal) on an Xvfb display of
# its own: the shell prints two lines, runs menue, whose hidden cursor rests low on the
# screen, the window shrinks (and grows again), Esc ends menue; the cursor is asked for its
# row (DSR) and the shell's two lines must still show. Exit code 77 (skipped) only when
# Xvfb cannot start.
set -u
. "$(dirname "$0")/../tmux/testlib.sh"
bin=$(cd "$1" && pwd)
xwdcells=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
for tool in Xvfb xfce4-terminal xdotool xwd; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

begin_x_test
# No desktop session: the terminal keeps its settings to itself and runs its own window.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cells() {
  xwd -silent -nobdrs -id "$wid" > "$work/shot.xwd" 2>/dev/null || { echo "no dump"; return; }
  "$xwdcells" "$work/shot.xwd" "$@"
}

# One run: $1 names it, $2 is "grow" to give the window its size back before the end.
n=0
prompt_after_resize() {
  n=$((n + 1))
  mkdir -p "$work/race$n"
  { echo "cd $work/race$n"; prompt_check_commands "$bin" a-line-1 b-line-2; echo "sleep 30"; } \
    > "$work/run$n.sh"
  LC_ALL=C.UTF-8 LANG=C.UTF-8 xfce4-terminal --disable-server --geometry 80x25+0+0 \
    --hide-menubar --hide-toolbar --hide-scrollbar -T "zvvte$n" -x sh "$work/run$n.sh" \
    >>"$work/terminal.log" 2>&1 &
  terminal=$!
  wid=
  wait_for 'wid=$(xdotool search --onlyvisible --name "^zvvte$n\$" 2>/dev/null | head -n 1)
            [ -n "$wid" ] || ! kill -0 $terminal 2>/dev/null'
  if [ -z "$wid" ]; then
    fail "$1: xfce4-terminal does not open: $(tail -n 6 "$work/terminal.log")"
    return
  fi
  # menue's main menu, blue with its highlight in brown.
  wait_for '[ "$(cells 30 40 12 | cut -d" " -f2)" = af5f00 ]' || fail "$1: menue is not drawn"
  geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
  width=${geometry%x*} height=${geometry#*x}
  xdotool windowsize "$wid" "$width" $((height * 4 / 10))
  sleep 0.5
  [ "$2" = grow ] && xdotool windowsize "$wid" "$width" "$height" && sleep 0.5
  xdotool windowfocus "$wid" 2>/dev/null
  xdotool key Escape
  wait_for '[ -s "$work/race$n/row" ]' || fail "$1: no cursor report"
  row=$(cat "$work/race$n/row" 2>/dev/null)
  [ "$row" = 3 ] || fail "$1: the prompt comes back on row $row, not on row 3"
  if [ "$2" = grow ]; then
    for y in 1 2; do
      [ "$(cells 1 8 $y | cut -d' ' -f4)" -gt 0 ] 2>/dev/null || fail "$1: the shell's row $y is empty"
    done
  fi
  kill "$terminal" 2>/dev/null
  terminal=
}

prompt_after_resize "shrunk" shrink
prompt_after_resize "shrunk and grown again" grow

finish
