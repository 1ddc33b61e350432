#!/bin/sh
# Renews the handbook's pictures: each screen is reached by a key script in a copy of the
# demo race, headless, on a virtual clock, and its dump drawn as a PNG (text screens) or
# taken as the graphics screen wrote it (titel, statistk). Beside each text screen's PNG lie
# its dump NNN.txt / NNN.attr, which the handbook test compares with a fresh run.
#   ./tools/screenshots.sh [bin-folder [picture-folder]]
# (defaults: build/default/bin and docs/handbuch/bilder; the programs must be built).
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
bin=${1:-$here/build/default/bin}
pictures=${2:-$here/docs/handbuch/bilder}
[ -x "$bin/screenpng" ] || { echo "no $bin/screenpng: build first" >&2; exit 1; }
mkdir -p "$pictures"
# A fixed folder, so the path the file chooser shows is the same on every machine.
# Runs at the same time (several test trees on one machine) take turns on it.
base=/tmp/zv-handbuch
race=$base/Rennen
exec 9>>/tmp/zv-handbuch.lock
flock 9
trap 'rm -rf "$base"' EXIT

# A fresh demo race folder whose files carry a fixed date.
fresh_race() {
  rm -rf "$base" && mkdir -p "$race"
  cp "$here"/data/demo/* "$race/"
  touch -d '2027-03-14 09:00:00' "$race"/*
}

# Runs a program with the key script on stdin until the keys are used up.
run_keys() {
  cat >"$base/keys"
  rm -rf "$base/screens" "$base/graphics"
  (cd "$race" && env -u ZV_DATA HOME="$base" ZV_KEYS="$base/keys" ZV_SCREENS="$base/screens" \
     ZV_GRAPHICS="png:$base/graphics" ZV_CLOCK="14.03.2027 10:00:00.00" ZV_PORT=sim \
     ZV_SOUND=/dev/null ZV_LIVEPAGE=0 "$bin/$@" >/dev/null 2>&1) || true
}

# The last text screen before the keys ran out, as NAME.png with its dump beside it.
text_shot() {
  name=$1
  shift
  fresh_race
  run_keys "$@"
  last=$(ls "$base"/screens/[0-9]*.txt | tail -1)
  cp "$last" "$pictures/$name.txt"
  cp "${last%.txt}.attr" "$pictures/$name.attr"
  "$bin/screenpng" "$pictures/$name.txt" "$pictures/$name.attr" "$pictures/$name.png"
}

# The last picture of the graphics screen, as NAME.png.
graphics_shot() {
  name=$1
  shift
  fresh_race
  run_keys "$@"
  cp "$(ls "$base"/graphics/*.png | tail -1)" "$pictures/$name.png"
}

# Lap keys of drivers 1 to 3 in two laps, then the end of the run, confirmed.
laps() {
  for t in 15 29; do
    printf '@10:00:%02d.31 "1"\n@10:00:%02d.87 "2"\n@10:00:%02d.12 "3"\n' $t $t $((t + 1))
  done
}

printf 'Esc\n' | graphics_shot titel titel
printf '' | text_shot hauptmenue menue
printf '' | text_shot protokoll-laden zeitnahm
printf '"J"\n' | text_shot protokollwahl zeitnahm
printf '"J"\nEnter\n' | text_shot laufbild-start zeitnahm
{ printf '"J"\nEnter\nEnter\n'; laps; } | text_shot laufbild zeitnahm
{ printf '"J"\nEnter\nEnter\n'; laps; printf '@10:00:50.00 Enter\n'; } | text_shot lauf-beenden zeitnahm
{ printf '"J"\nEnter\nEnter\n'; laps; printf '@10:00:50.00 Enter\n"J"\n'; } | text_shot abzugsrunden zeitnahm
printf '"N"\n' | text_shot neues-rennen zeitnahm
printf 'Enter\n' | text_shot ergebnis-laeufe ergebnis SCREEN
printf 'Enter\nEnter\n' | text_shot ergebnis-liste ergebnis SCREEN
printf 'Enter\nF3\nTab\nDown\nDown\n' | text_shot korrektur ergebnis SCREEN
printf 'Enter\n"J"\nEnter\n' | text_shot starter starter
printf 'Enter\n' | text_shot einstell einstell
printf 'Enter\n' | text_shot statistik-menue statistk
printf 'Enter\nEnter\nEnter\n' | graphics_shot statistik-kurven statistk
printf 'Enter\nDown\nDown\nDown\nDown\nDown\nEnter\n' | graphics_shot gesamtstatistik statistk
echo "pictures in $pictures"
