# Helpers of the shell tests, sourced: failures counted, conditions polled, the tally at the end.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Polls a shell condition every 25 ms for about 10 s.
wait_for() {
  i=0
  until eval "$1"; do
    i=$((i + 1))
    [ $i -lt 400 ] || return 1
    sleep 0.025
  done
}

# Ends the test with the tally.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# A tmux server of its own (socket -L), 80 x 25 and UTF-8, with a session "zv"; the server
# and the work folder $work go at the end.
. "$(dirname -- "$0")/../tmux/tmuxbase.sh"
start_tmux() {
  work=$(mktemp -d)
  sock=$1-$$
  trap cleanup EXIT INT TERM
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  tm new-session -d -x 80 -y 25 -s zv "sleep 600" || { echo "tmux does not start"; exit 1; }
  tm set-option -g escape-time 0
  tm set-option -g default-size 80x25
  tm set-option -g default-terminal tmux-256color
}
