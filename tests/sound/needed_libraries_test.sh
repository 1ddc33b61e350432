#!/bin/sh
# Fails when a program names SDL2, an audio or a display library as a needed shared object.
# Usage: needed_libraries_test.sh program...
command -v readelf >/dev/null 2>&1 || { echo "readelf missing"; exit 77; }
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "no dynamic section read from $program"; status=1; continue; }
  bad=$(printf '%s\n' "$needed" | grep -E 'SDL|asound|pulse|X11|xcb|wayland|GL|drm|sndfile' || true)
  if [ -n "$bad" ]; then
    echo "$(basename "$program") needs: $bad"
    status=1
  fi
done
[ "$#" -gt 0 ] || { echo "no programs given"; status=1; }
exit $status
