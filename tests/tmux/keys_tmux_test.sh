#!/bin/sh
# Sends keys with tmux send-keys, one at a time, to a program that logs the key codes it
# reads, and compares them with the key-code table. tmux encodes each key for its pane, so
# this covers the whole path of a real terminal; it is run for several terminal types.
set -u
. "$(dirname "$0")/testlib.sh"
keyecho=$1
[ -x "$keyecho" ] || { echo "no program $keyecho"; exit 1; }
start_tmux zvkeys

# Sends one key (a tmux key name, or "-l text") and checks the key code logged for it.
press() {
  name=$1 expected=$2
  case $name in
    "-l "*) tm send-keys -t "$win" -l "${name#-l }" ;;
    *) tm send-keys -t "$win" "$name" ;;
  esac
  count=$((count + 1))
  if ! wait_for '[ "$(wc -l < "$log")" -ge $count ]'; then
    fail "${window:-$term}: $name: no key code logged"
    count=$(wc -l < "$log")
    return
  fi
  got=$(sed -n "${count}p" "$log")
  [ "$got" = "$expected" ] || fail "${window:-$term}: $name gives key code $got, expected $expected"
}

# Runs keyecho with TERM=$1 in a window of its own (named $3, else after the type), through
# the command prefix $2 if given (GNU screen, a locale), and presses every key.
run_keys() {
  term=$1
  window=${3:-$1}
  win=zv:$window
  log=$work/keys-$window.log
  rc=$work/rc-$window
  count=0
  : > "$log"
  tm new-window -d -n "$window" -t zv "${2:-} env TERM=$term $keyecho $log; echo \$? > $rc; sleep 600"
  wait_for 'tm capture-pane -p -t "$win" | grep -q "Tasten:"' || { fail "$term: the program does not start"; return; }

  press F1 250
  press F10 241
  press S-F1 240
  press S-F10 231
  press C-F1 230
  press C-F6 224
  press C-F10 220
  press M-F1 219
  press M-F10 210
  press Up 161
  press Down 160
  press Left 158
  press Right 159
  press C-Left 169
  press C-Right 168
  press Home 173
  press End 171
  press C-Home 157
  press C-End 167
  press PPage 172
  press NPage 170
  press C-NPage 166
  press IC 163
  press DC 162
  press BTab 0
  press BSpace 8
  press Enter 13
  press Tab 9
  press C-c 3
  press M-q 209
  press M-a 199
  press M-h 194
  press M-m 184
  press M-1 183
  press M-0 174
  press Escape 164
  # The keypad as with NumLock on a PC: its digits, signs and Enter.
  press KP0 48
  press KP5 53
  press KP9 57
  press KP/ 47
  press KP. 46
  press KPEnter 13
  press "-l ü" 129
  press "-l Ä" 142
  press "-l ß" 225
  press "-l €x" 120  # € has no CP437 form: it is dropped, x comes next
  press q 113

  wait_for '[ -s "$rc" ]' || { fail "$term: the program does not end"; return; }
  [ "$(cat "$rc")" = 0 ] || fail "$term: exit code $(cat "$rc")"
}

for t in tmux-256color screen xterm-256color linux vt220 rxvt-unicode-256color; do
  if infocmp "$t" >/dev/null 2>&1; then
    run_keys $t
  else
    echo "no terminal description $t: not tried"
  fi
done

# A locale that is not UTF-8 (an ssh session's LANG=C) on a terminal that is: umlauts still
# come as themselves.
run_keys xterm-256color "env LC_ALL=C LANG=C" c-locale

# GNU screen between tmux and the program keeps tmux's keypad in its application form and
# passes those sequences on.
if command -v screen >/dev/null; then
  printf 'maptimeout 10\nstartup_message off\n' > "$work/screenrc"
  mkdir -m 700 "$work/screens"
  run_keys screen-256color "SCREENDIR=$work/screens screen -c $work/screenrc"
else
  echo "GNU screen is not installed: not tried"
fi

finish
