#!/bin/sh
# Fails when the handbook names a picture that does not exist, or when a screen has changed
# without its picture: the screens are made anew and compared with the committed ones (the
# dumps of text screens, the pictures of the graphics screen).
set -u
src=$1 bin=$2
book=$src/docs/handbuch
fail=0
for name in $(grep -ho '](bilder/[^)]*\.png)' "$book"/*.md | sed 's/^](bilder\///; s/)$//'); do
  [ -f "$book/bilder/$name" ] || { echo "FAIL: the handbook names bilder/$name, which does not exist"; fail=1; }
done

fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$src/tools/screenshots.sh" "$bin" "$fresh" >/dev/null || { echo "FAIL: tools/screenshots.sh failed"; exit 1; }
for made in "$fresh"/*; do
  name=$(basename "$made")
  case $name in
    *.txt | *.attr) ;;
    *.png) [ -f "$fresh/${name%.png}.txt" ] && continue ;;  # text screens: their dump counts
  esac
  if ! cmp -s "$made" "$book/bilder/$name"; then
    echo "FAIL: the screen $name has changed; renew the pictures with tools/screenshots.sh"
    [ "${name%.txt}" != "$name" ] && diff "$book/bilder/$name" "$made" | head -20
    fail=1
  fi
done
[ $fail = 0 ] && echo "handbook pictures ok"
exit $fail
