#!/bin/sh
# The layers as built: the file libraries (racefiles, bahnio) reference no symbol of textui,
# of the device library platform (terminal, sound, start-up) or of ncurses, and their sources,
# like those of the base layer, include nothing above it.
#
# check_layers.sh SOURCE_ROOT NCURSES_PROGRAM TEXTUI_ARCHIVE PLATFORM_ARCHIVE ARCHIVE...
#   NCURSES_PROGRAM: a program linked with ncurses, whose libraries give ncurses' symbols.
set -u
src=$1 ncursesProgram=$2 textui=$3 platform=$4
shift 4
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0

# Strong definitions only (code, data, bss, read-only): weak ones are inline functions and
# templates that every library may hold a copy of.
defined() { nm -g --defined-only --format=posix "$@" 2>/dev/null | awk 'NF >= 2 && $2 ~ /^[TDBR]$/ { print $1 }'; }

libs=$(ldd "$ncursesProgram" | awk '/ncurses|tinfo/ { print $3 }')
if [ -z "$libs" ]; then
  echo "no ncurses library found through $ncursesProgram"
  exit 1
fi
for lib in $libs; do nm -D --defined-only --format=posix "$lib" | awk 'NF >= 2 { print $1 }'; done |
  sed 's/@.*//' | sort -u >"$tmp/ncurses"
defined "$textui" | sort -u >"$tmp/textui"
defined "$platform" | sort -u >"$tmp/platform"
[ -s "$tmp/ncurses" ] && [ -s "$tmp/textui" ] && [ -s "$tmp/platform" ] || {
  echo "a symbol list is empty: the check would see nothing"
  exit 1
}

for archive in "$@"; do
  nm --undefined-only --format=posix "$archive" | awk 'NF >= 2 { print $1 }' | sort -u \
    >"$tmp/undefined"
  for layer in ncurses textui platform; do
    comm -12 "$tmp/undefined" "$tmp/$layer" >"$tmp/hits"
    if [ -s "$tmp/hits" ]; then
      echo "$(basename "$archive") references $layer:"
      c++filt <"$tmp/hits" | sed 's/^/  /'
      failed=1
    fi
  done
done

# Includes: a folder of the base layer or a file library names only the base layer (and the
# port and the serial devices, for bahnio); its own folder by bare name.
base='platform/(clock|cp437|runtime|timeunits|handover)\.h|platform/files/|platform/text/'
checkIncludes() {
  allowed=$1
  shift
  for file in "$@"; do
    [ -f "$file" ] || continue
    grep -Hn '^#include "[^"]*/' "$file" | grep -Ev "#include \"($allowed)" && failed=1
  done
}
cd "$src" || exit 1
checkIncludes "$base" platform/*.h platform/*.cpp platform/files/* platform/text/*
checkIncludes "$base|platform/port/" platform/port/*
checkIncludes "$base|racefiles/" racefiles/*
checkIncludes "$base|platform/serial/" platform/serial/*
checkIncludes "$base|platform/port/|platform/serial/|bahnio/" bahnio/*

exit $failed
