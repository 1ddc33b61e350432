# Sourced by the launcher's tmux tests: a tmux server of the test's own (socket named by
# $sock), its work folder $work removed at the end, and polling helpers for the pane "zv".
# Pre: $sock and $work are set.
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT INT TERM

# Polls (every 50 ms, about 15 s at most) until the condition "$@" holds.
poll() {
  tries=0
  while [ $tries -lt 300 ]; do
    "$@" && return 0
    sleep 0.05
    tries=$((tries + 1))
  done
  return 1
}
pane_shows() { tm capture-pane -p -t zv 2>/dev/null | grep -Eq -- "$1"; }
# Until the pane shows the pattern (grep -E).
wait_screen() { poll pane_shows "$1"; }
# Until the file exists and is not empty.
wait_file() { poll test -s "$1"; }
