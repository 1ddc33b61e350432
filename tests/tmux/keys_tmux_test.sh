#!/bin/sh
# Sends keys with tmux send-keys to a program that logs the key codes it reads, one key at
# a time, and compares the codes with the key-code table. tmux encodes the keys for its
# pane (TERM=tmux-256color), so this covers the decoding of a real terminal.
set -u
keyecho=$1
[ -x "$keyecho" ] || { echo "no program $keyecho"; exit 1; }
work=$(mktemp -d)
sock=zvkeys-$$
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT INT TERM

export LANG=C.UTF-8 LC_ALL=C.UTF-8
tm new-session -d -x 80 -y 25 -s zv "sleep 600" || { echo "tmux does not start"; exit 1; }
tm set-option -g escape-time 0
tm set-option -g default-terminal tmux-256color
log=$work/keys.log
: > "$log"
tm new-window -d -n keys -t zv "$keyecho $log; echo \$? > $work/rc; sleep 600"

i=0
until tm capture-pane -p -t zv:keys | grep -q "Tasten:"; do
  i=$((i + 1))
  [ $i -lt 200 ] || { echo "FAIL: the program does not start"; exit 1; }
  sleep 0.05
done

failures=0
count=0
# Sends one key (tmux key name or -l text) and waits for the program to log it.
press() {
  name=$1 expected=$2
  if [ "${name#-l }" != "$name" ]; then tm send-keys -t zv:keys -l "${name#-l }"; else tm send-keys -t zv:keys "$name"; fi
  count=$((count + 1))
  i=0
  while [ "$(wc -l < "$log")" -lt $count ]; do
    i=$((i + 1))
    if [ $i -ge 100 ]; then
      echo "FAIL: $name: no key code logged"
      failures=$((failures + 1))
      count=$(wc -l < "$log")
      return
    fi
    sleep 0.02
  done
  got=$(sed -n "${count}p" "$log")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $name gives key code $got, expected $expected"
    failures=$((failures + 1))
  fi
}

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
press "-l ü" 129
press "-l Ä" 142
press "-l ß" 225
press "-l €x" 120  # € has no CP437 form: it is dropped, x comes next
press q 113

i=0
until [ -s "$work/rc" ]; do
  i=$((i + 1))
  [ $i -lt 200 ] || { echo "FAIL: the program does not end"; exit 1; }
  sleep 0.05
done
[ "$(cat "$work/rc")" = 0 ] || { echo "FAIL: exit code $(cat "$work/rc")"; failures=$((failures + 1)); }
if [ $failures -ne 0 ]; then
  echo "$failures key(s) decoded wrongly; log: $(tr '\n' ' ' < "$log")"
  exit 1
fi
echo "all keys decoded"
