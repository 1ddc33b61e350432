#!/bin/sh
# The launcher with stand-in programs: each records how it was called and ends with the
# exit code the scenario gives it, so every branch of the exit-code table is walked.
set -u
launcher=$1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_prog NAME: a stand-in that appends "NAME args" to calls.log and exits with the next
# code from codes.NAME (one per line; 0 when the list is used up).
make_prog() {
  cat > "$work/bin/$1" <<PROG
#!/bin/sh
echo "$1 \$*" >> "$work/calls.log"
n=\$(wc -l < "$work/calls.log")
code=\$(sed -n "\$(grep -c "^$1 " "$work/calls.log")p" "$work/codes.$1" 2>/dev/null)
exit \${code:-0}
PROG
  chmod +x "$work/bin/$1"
}

# scenario NAME "menue codes" "zeitnahm codes" "finale codes" "expected calls" [programs...]
scenario() {
  name=$1 menu=$2 zeit=$3 fin=$4 expected=$5
  shift 5
  rm -rf "$work/bin" "$work"/codes.* "$work/calls.log"
  mkdir -p "$work/bin"
  cp "$launcher" "$work/bin/zorvantik"
  chmod +x "$work/bin/zorvantik"
  : > "$work/calls.log"
  for p in "$@"; do make_prog "$p"; done
  printf '%s\n' $menu > "$work/codes.menue"
  printf '%s\n' $zeit > "$work/codes.zeitnahm"
  printf '%s\n' $fin > "$work/codes.finale"
  out=$(cd "$work" && "$work/bin/zorvantik" < /dev/null 2>&1)
  rc=$?
  actual=$(tr '\n' '|' < "$work/calls.log")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL $name: calls were '$actual', expected '$expected'"
    fail=1
  fi
  if [ "$rc" -ne "${want_rc:-0}" ]; then
    echo "FAIL $name: launcher ended with $rc, expected ${want_rc:-0}"
    fail=1
  fi
  last_output=$out
}

all="titel menue starter zeitnahm finale ergebnis einstell statistk uhrzeit ampelaus"

scenario "entries 1 to 8, then 9" "1 2 3 4 5 6 7 8 9" "0" "" \
  "titel |menue |starter |menue |zeitnahm |menue |ergebnis SCREEN|menue |ergebnis PRINTER|menue |einstell |menue |statistk |menue |uhrzeit |menue |ampelaus |menue |" $all

scenario "Esc brings the menu back" "0 0 9" "" "" "titel |menue |menue |menue |" $all

scenario "99 runs finale, 77 times the final" "2 9" "99 0" "77" \
  "titel |menue |zeitnahm |finale |zeitnahm FINALE|menue |" $all

scenario "finale refusing ends at the menu" "2 9" "99" "0" \
  "titel |menue |zeitnahm |finale |menue |" $all

scenario "without titel the menu comes first" "9" "" "" "menue |" menue

scenario "a missing program gives a German line" "6 9" "" "" "menue |menue |" menue
case $last_output in
  *"Das Programm 'statistk' ist in dieser Installation nicht vorhanden."*) ;;
  *) echo "FAIL missing program: output was '$last_output'"; fail=1 ;;
esac

want_rc=106 scenario "a failing menue stops the launcher" "106" "" "" "menue |" menue

# A program that ends with a run-time error stops the suite: its message stays, once, and
# nothing else is started (a menue that cannot use the terminal would otherwise be taken as
# entry 1 and refuse again, for ever).
# failing_prog NAME CODE: a stand-in that logs its call, prints "Runtime error CODE", ends so.
failing_prog() {
  cat > "$work/bin/$1" <<PROG
#!/bin/sh
echo "$1 \$*" >> "$work/calls.log"
echo "Runtime error $2" >&2
exit $2
PROG
  chmod +x "$work/bin/$1"
}
# failure_case WHAT CODE "expected calls" MENUE-CODES FAILING-PROGRAM
failure_case() {
  rm -rf "$work/bin"; mkdir -p "$work/bin"
  cp "$launcher" "$work/bin/zorvantik"
  make_prog menue
  make_prog starter
  failing_prog "$5" "$2"
  printf '%s\n' $4 > "$work/codes.menue"
  : > "$work/calls.log"
  out=$(cd "$work" && "$work/bin/zorvantik" < /dev/null 2>&1)
  rc=$?
  [ "$rc" -eq "$2" ] || { echo "FAIL $1: launcher ended with $rc, expected $2"; fail=1; }
  calls=$(tr '\n' '|' < "$work/calls.log")
  [ "$calls" = "$3" ] || { echo "FAIL $1: calls were '$calls', expected '$3'"; fail=1; }
  [ "$(printf '%s\n' "$out" | grep -c "Runtime error $2")" -eq 1 ] ||
    { echo "FAIL $1: message not shown once: '$out'"; fail=1; }
}
failure_case "menue without a usable terminal" 162 "menue |" "1 1 9" menue

# Without the menu program: its line once, and the launcher ends.
want_rc=2 scenario "no menue" "" "" "" "titel |" titel
[ "$(printf '%s\n' "$last_output" | grep -c "Das Programm 'menue' ist in dieser Installation nicht vorhanden.")" -eq 1 ] ||
  { echo "FAIL no menue: output was '$last_output'"; fail=1; }
failure_case "starter with a run-time error" 5 "menue |starter |" "1 1 9" starter

# A program that is there but cannot be started (no program inside): said once, in German,
# and the suite ends with 127 as a shell would.
rm -rf "$work/bin"; mkdir -p "$work/bin"
cp "$launcher" "$work/bin/zorvantik"
make_prog menue
printf '1\n9\n' > "$work/codes.menue"
printf 'kein Programm\n' > "$work/bin/starter"
chmod +x "$work/bin/starter"
: > "$work/calls.log"
out=$(cd "$work" && "$work/bin/zorvantik" < /dev/null 2>&1)
rc=$?
[ "$rc" -eq 127 ] || { echo "FAIL unstartable program: launcher ended with $rc, expected 127"; fail=1; }
[ "$(printf '%s\n' "$out" | grep -c "Das Programm 'starter' kann nicht gestartet werden")" -eq 1 ] ||
  { echo "FAIL unstartable program: output was '$out'"; fail=1; }

# SIGTERM, SIGHUP and SIGQUIT sent to the launcher alone reach the running program; the
# launcher waits for it, then ends by the same signal without starting anything further.
for pair in TERM:15 HUP:1 QUIT:3; do
  sig=${pair%:*}
  rm -rf "$work/bin"; mkdir -p "$work/bin"
  cp "$launcher" "$work/bin/zorvantik"
  make_prog menue
  printf '1\n9\n' > "$work/codes.menue"
  : > "$work/calls.log"
  rm -f "$work/starter.pid" "$work/signals.log"
  cat > "$work/bin/starter" <<PROG
#!/bin/sh
echo "starter" >> "$work/calls.log"
trap 'sleep 1; echo "$sig" >> "$work/signals.log"; exit 0' $sig
echo \$\$ > "$work/starter.pid"
while :; do sleep 1 & wait \$!; done
PROG
  chmod +x "$work/bin/starter"
  (cd "$work" && exec "$work/bin/zorvantik" < /dev/null > /dev/null 2>&1) &
  lpid=$!
  n=0
  while [ ! -s "$work/starter.pid" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  kill -s "$sig" "$lpid"
  wait "$lpid"
  rc=$?
  got=$(cat "$work/signals.log" 2>/dev/null)
  [ "$got" = "$sig" ] || { echo "FAIL SIG$sig: the program got '$got'"; fail=1; }
  want=$((128 + ${pair#*:}))
  [ "$rc" -eq "$want" ] || { echo "FAIL SIG$sig: launcher ended with $rc, expected $want"; fail=1; }
  [ "$(tr '\n' '|' < "$work/calls.log")" = "menue |starter|" ] || {
    echo "FAIL SIG$sig: calls were '$(tr '\n' '|' < "$work/calls.log")'"; fail=1; }
  # A launcher that did not pass the signal on leaves the stand-in running.
  kill "$(cat "$work/starter.pid")" 2>/dev/null
done

# The results server beside the menu: started once with --neben-menue, away from the
# terminal, and ended with the launcher (a stand-in that logs its start and its SIGTERM).
rm -rf "$work/bin" "$work"/codes.* "$work/calls.log" "$work/side.log"
mkdir -p "$work/bin"
cp "$launcher" "$work/bin/zorvantik"
: > "$work/calls.log"
make_prog menue
printf '9\n' > "$work/codes.menue"
cat > "$work/bin/rennserver" <<PROG
#!/bin/sh
trap 'echo ended >> "$work/side.log"; exit 0' TERM
echo "started \$* \$(test -t 1 && echo tty || echo no-tty)" >> "$work/side.log"
while :; do sleep 0.05; done
PROG
chmod +x "$work/bin/rennserver"
# Without zuschauer.ein in the race folder the server is not started at all.
(cd "$work" && "$work/bin/zorvantik" < /dev/null > /dev/null 2>&1)
[ ! -e "$work/side.log" ] || { echo "FAIL side server started without zuschauer.ein"; fail=1; }
# With the file (here in the PC's letter case) it is started; it reads the file itself.
printf 'NebenMenue=J\r\n' > "$work/ZUSCHAUER.EIN"
: > "$work/calls.log"
(cd "$work" && "$work/bin/zorvantik" < /dev/null > /dev/null 2>&1)
rm -f "$work/ZUSCHAUER.EIN"
for i in $(seq 1 100); do grep -q ended "$work/side.log" 2>/dev/null && break; sleep 0.05; done
side=$(tr '\n' '|' < "$work/side.log" 2>/dev/null)
[ "$side" = "started --neben-menue no-tty|ended|" ] || {
  echo "FAIL side server: its log was '$side'"; fail=1; }

if [ $fail -eq 0 ]; then echo "launcher: all scenarios passed"; fi
exit $fail
