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

# An Xvfb of the test's own on a display it picks itself (-noreset keeps it up between
# clients, as a desktop's server is): sets xvfb (its pid) and DISPLAY; exit code 77 (skipped)
# when it does not start. Its log goes to $work, which must exist.
start_own_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  i=0
  while [ ! -s "$work/display" ] && [ $i -lt 100 ] && kill -0 $xvfb 2>/dev/null; do
    sleep 0.05
    i=$((i + 1))
  done
  if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb does not start: $(tail -n 3 "$work/xvfb.log")"
    exit 77
  fi
  export DISPLAY=:$(cat "$work/display")
}

# A test on an X display of its own: the work folder $work, the Xvfb, and the terminal
# emulator the test starts ($terminal, its pid), all gone at the exit.
begin_x_test() {
  work=$(mktemp -d)
  xvfb=
  terminal=
  trap end_x_test EXIT INT TERM
  start_own_xvfb
}
end_x_test() {
  [ -n "$terminal" ] && kill "$terminal" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${ZV_KEEP:-}" ] || rm -rf "$work"
}

# The shell's side of a prompt check, for a terminal to run: lines $2 and $3 printed, menue
# of folder $1 run, then the cursor's row asked (DSR) and written to the file row.
prompt_check_commands() {
  cat <<RUN
clear; echo $2; echo $3
$1/menue 2>err
stty raw -echo min 0 time 10
printf '\033[6n'
sleep 0.2
reply=\$(dd bs=32 count=1 2>/dev/null)
stty sane
printf '%s' "\$reply" | tr -d '\033[' | cut -d';' -f1 > row
RUN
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
