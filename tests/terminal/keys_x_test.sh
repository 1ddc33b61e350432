#!/bin/sh
# Keys typed into real terminal emulators on an Xvfb display of their own (xdotool key
# events), read by a program that logs the key code of each: xterm and xfce4-terminal (VTE)
# always, rxvt-unicode, konsole and kitty where they are installed. Each emulator sends its
# own sequences under its own TERM. Exit code 77 (skipped) only when Xvfb cannot start.
set -u
. "$(dirname "$0")/../tmux/testlib.sh"
keyecho=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for tool in Xvfb xterm xfce4-terminal xdotool setxkbmap; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

begin_x_test
# A German keyboard, as the officials have: ä, ö, ü and ß on keys of their own.
setxkbmap de || { echo "FAIL: setxkbmap cannot set the German layout"; exit 1; }
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/xfce4/terminal" && chmod 700 "$XDG_RUNTIME_DIR"
# xfce4-terminal's help (F1) and full screen (F11) freed, as the README says.
cat > "$XDG_CONFIG_HOME/xfce4/terminal/accels.scm" <<'ACCELS'
(gtk_accel_path "<Actions>/terminal-window/contents" "")
(gtk_accel_path "<Actions>/terminal-window/fullscreen" "")
ACCELS
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# xdotool key names and the key codes they must give. Shift+F10 is left out for the GTK
# terminals, which open their context menu with it; konsole keeps Shift+F1 and Ctrl+F1.
keys='F1:250 F5:246 F10:241 shift+F1:240 shift+F3:238 shift+F10:231 ctrl+F1:230 ctrl+F6:224
ctrl+F10:220 alt+F1:219 alt+F4:216 alt+F10:210 Up:161 Down:160 Left:158 Right:159
ctrl+Left:169 ctrl+Right:168 Home:173 End:171 ctrl+Home:157 ctrl+End:167 Prior:172 Next:170
ctrl+Next:166 ctrl+Prior:0 Insert:163 Delete:162 shift+Tab:0 BackSpace:8 Return:13 Tab:9
ctrl+c:3 ctrl+z:26 ctrl+s:19 alt+q:209 alt+h:194 alt+m:184 alt+1:183
alt+0:174 alt+BackSpace:0 Escape:164 KP_0:48 KP_7:55 KP_Enter:13 KP_Divide:47 KP_Home:173
KP_Up:161 KP_Insert:163 adiaeresis:132 odiaeresis:148 udiaeresis:129 shift+adiaeresis:142
shift+odiaeresis:153 shift+udiaeresis:154 ssharp:225 at:64 backslash:92 braceleft:123
section:21 degree:248 mu:230 twosuperior:253'

# Starts emulator $1 running keyecho, types every key not named in $2, compares the codes.
try_emulator() {
  name=$1 kept=$2
  log=$work/$name.log
  : > "$log"
  printf '%s %s; sleep 30\n' "$keyecho" "$log" > "$work/$name.sh"
  case $name in
    xterm) xterm -geometry 80x25+0+0 -title zvkeys -e sh "$work/$name.sh" 2>/dev/null & ;;
    xfce4-terminal) xfce4-terminal --disable-server --geometry 80x25+0+0 --hide-menubar \
      --hide-toolbar -T zvkeys -x sh "$work/$name.sh" >/dev/null 2>&1 & ;;
    urxvt) urxvt -geometry 80x25+0+0 -title zvkeys -e sh "$work/$name.sh" 2>/dev/null & ;;
    konsole) konsole --nofork -p tabtitle=zvkeys --hide-menubar -e sh "$work/$name.sh" \
      >/dev/null 2>&1 & ;;
    kitty) kitty -T zvkeys -o initial_window_width=80c -o initial_window_height=25c \
      sh "$work/$name.sh" >/dev/null 2>&1 & ;;
  esac
  terminal=$!
  wid=
  wait_for 'wid=$(xdotool search --onlyvisible --name "^zvkeys$" 2>/dev/null | head -n 1)
            [ -n "$wid" ] || ! kill -0 $terminal 2>/dev/null'
  if [ -z "$wid" ]; then
    fail "$name does not open"
    terminal=
    return
  fi
  xdotool windowfocus "$wid" 2>/dev/null
  # keyecho is ready when a key comes back: Tab until one does.
  wait_for 'xdotool key Tab; sleep 0.1; [ -s "$log" ]' || { fail "$name: no key arrives"; kill $terminal; terminal=; return; }
  sleep 0.3
  count=$(wc -l < "$log")
  for pair in $keys; do
    key=${pair%:*} expected=${pair##*:}
    case " $kept " in *" $key "*) continue ;; esac
    xdotool key --clearmodifiers "$key"
    count=$((count + 1))
    if ! wait_for '[ "$(wc -l < "$log")" -ge $count ]'; then
      fail "$name: $key: no key code"
      count=$(wc -l < "$log")
      continue
    fi
    got=$(sed -n "${count}p" "$log")
    [ "$got" = "$expected" ] || fail "$name: $key gives key code $got, expected $expected"
  done
  kill "$terminal" 2>/dev/null
  terminal=
  sleep 0.3
}

try_emulator xterm ""
try_emulator xfce4-terminal "shift+F10"
for other in urxvt konsole kitty; do
  if command -v $other >/dev/null; then
    try_emulator $other "$([ $other = konsole ] && echo "shift+F1 ctrl+F1")"
  else
    echo "$other is not installed: not tried"
  fi
done

finish
