#!/bin/sh
# Installs what is missing, builds, and starts the suite in the demo race folder.
# The demo folder is copied once to $ZV_DEMO_DIR (default ~/zorvantik-demo), so the
# files in the repository never change.
set -e
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
"$here/tools/install-deps.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build/default" -j"$(nproc)"
demo=${ZV_DEMO_DIR:-$HOME/zorvantik-demo}
if [ ! -d "$demo" ]; then
  mkdir -p "$demo"
  cp -R "$here/data/demo/." "$demo/"
  echo "Demo race folder: $demo"
fi
cd "$demo"
exec "$here/build/default/bin/zorvantik"
