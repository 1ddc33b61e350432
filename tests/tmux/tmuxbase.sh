# Sourced by the shell tests that drive a program in tmux: the server of the test's own
# (socket named by $sock), its removal with the work folder $work, polling and pane checks.
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}

# Polls every 50 ms, at most $1 times, until the command "$2 …" succeeds.
poll_times() {
  poll_max=$1
  shift
  tries=0
  while [ $tries -lt "$poll_max" ]; do
    "$@" && return 0
    sleep 0.05
    tries=$((tries + 1))
  done
  return 1
}

# Whether the pane "zv" shows the pattern (grep -E).
pane_shows() { tm capture-pane -p -t zv 2>/dev/null | grep -Eq -- "$1"; }

# A race folder $1 with the driver file of four drivers (start numbers 1 to 4, "Vorn<k>
# Nach<k>" of club MRC) and the default lap keys of the demo.
make_race_folder() {
  mkdir -p "$1"
  {
    printf 'FAHRERDATEN\r\n'
    s=1
    while [ $s -le 100 ]; do
      printf '%s\r\n' "$s"
      if [ $s -le 4 ]; then
        printf '%s\r\nVorn%s\r\nNach%s\r\n\r\n\r\nMRC\r\n\r\n\r\n\r\n\r\n\r\n\r\n' "$s" "$s" "$s"
      else
        printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n'
      fi
      s=$((s + 1))
    done
  } > "$1/fahrer.dat"
  cp "$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd)/data/demo/tast.kbd" "$1/"
}
