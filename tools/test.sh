#!/bin/sh
# Installs what is missing, builds a preset (default: "default") and runs every test.
set -e
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
preset=${1:-default}
"$here/tools/install-deps.sh"
cd "$here"
cmake --preset "$preset" -DZV_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset"
