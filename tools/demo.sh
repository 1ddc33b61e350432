#!/bin/sh
# Installs what is missing, builds, and starts the suite in the demo race folder.
# The demo folder is copied once to $ZV_DEMO_DIR (default ~/zorvantik-demo), so the
# files in the repository never change.
#   ./tools/demo.sh            the launcher
#   ./tools/demo.sh bahnsicht  the track view, for a second terminal
#   ./tools/demo.sh bahnsim    a simulated lap counter with three cars, for a second terminal
#                              (started first, the launcher's runs take their laps from it)
#   ./tools/demo.sh shell      a shell in the demo folder with the programs on its PATH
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
bin=$here/build/default/bin
PATH=$bin:$PATH
export PATH
case ${1:-} in
  bahnsicht) exec "$bin/bahnsicht" ;;
  bahnsim)
    echo "Space: a passage of car 1, 1..8: of that car, u: unplug, q: end."
    exec "$bin/bahnsim" zround --link "$demo/zaehler.tty" --laps 1=4.2,2=4.5,3=4.35
    ;;
  shell)
    echo "The programs ($bin) are on this shell's PATH; exit leaves it."
    exec "${SHELL:-/bin/sh}"
    ;;
  "")
    echo "Track view in a second terminal: $here/tools/demo.sh bahnsicht ($bin/bahnsicht)"
    # bahnsim's link exists while it runs: the runs count its passages.
    if [ -L "$demo/zaehler.tty" ]; then
      ZV_LAPSOURCE=zround:$demo/zaehler.tty
      export ZV_LAPSOURCE
      echo "Lap counter: $demo/zaehler.tty (bahnsim)"
    fi
    exec "$bin/zorvantik"
    ;;
  *) echo "usage: $0 [bahnsicht|bahnsim|shell]" >&2; exit 2 ;;
esac
