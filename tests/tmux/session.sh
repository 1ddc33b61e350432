# Sourced by the launcher's tmux tests: a tmux server of the test's own (socket named by
# $sock), its work folder $work removed at the end, and polling helpers for the pane "zv".
# Pre: $sock and $work are set.
. "$(dirname -- "$0")/tmuxbase.sh"
trap cleanup EXIT INT TERM

# Polls (every 50 ms, about 15 s at most) until the condition "$@" holds.
poll() { poll_times 300 "$@"; }
# Until the pane shows the pattern (grep -E).
wait_screen() { poll pane_shows "$1"; }
# Until the file exists and is not empty.
wait_file() { poll test -s "$1"; }
