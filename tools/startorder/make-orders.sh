#!/bin/sh
# Writes tools/startorder/PROGRAM.order for each text program: the functions its start runs
# up to the first screen (on the demo race, as startup_bench starts it), found with
# valgrind's callgrind. The build links them side by side (lld --symbol-ordering-file), so
# the start maps a few pages of the program instead of pages all over it.
#   tools/startorder/make-orders.sh [build folder, default build/default]
# Needs valgrind and tmux; run it again when the start of a program changes much.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/default}/bin" && pwd)
work=$(mktemp -d /tmp/zvstartorder.XXXXXX)
trap 'tmux -L zvstartorder kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/data/demo/." "$work/"
printf 'demo.pro\r\n' >"$work/buff.dat"

for entry in menue zeitnahm "ergebnis SCREEN" finale starter einstell uhrzeit ampelaus; do
  program=${entry%% *}
  out="$work/$program.callgrind"
  tmux -L zvstartorder new-session -d -x 80 -y 25 -c "$work" \
    "echo \$\$ >'$work/pid'; exec env TERM=xterm-256color valgrind --tool=callgrind --demangle=no --callgrind-out-file='$out' $bin/$entry 2>/dev/null"
  sleep 8  # valgrind's start and the first screen, with room to spare
  kill -INT "$(cat "$work/pid")" 2>/dev/null || true
  sleep 2
  tmux -L zvstartorder kill-server 2>/dev/null || true
  python3 - "$out" "$program" >"$here/$program.order" <<'EOF'
import re, sys
names, objects, current, seen = {}, {}, None, []
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if not m:
        continue
    kind, number, name = m.groups()
    table = objects if kind in ("ob", "cob") else names
    if name is not None:
        table[number] = name
    if kind == "ob":
        current = objects[number]
    if kind == "fn" and current and current.endswith("/" + sys.argv[2]) and names[number] not in seen:
        seen.append(names[number])
print("\n".join(sorted(seen)))  # sorted, so that a new order differs only where the start did
EOF
  echo "$program: $(wc -l <"$here/$program.order") functions"
done
