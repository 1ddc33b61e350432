#!/bin/sh
# Builds the Debian package zorvantik_<version>_<arch>.deb in build/package (or in the folder
# given): a build laid out for /usr, without tests and benchmarks, and without the
# development fallback to the source tree's data folder. Install it with
#   sudo apt install ./build/package/zorvantik_*.deb
#   ./tools/package.sh [--no-deps] [folder]
set -e
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
if [ "${1:-}" = --no-deps ]; then
  shift
else
  "$here/tools/install-deps.sh"
fi
out=${1:-$here/build/package}
cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DZV_TESTS=OFF -DZV_BENCH=OFF -DZV_SOURCE_DATA=OFF -DZV_WERROR=ON >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null
rm -f "$out"/zorvantik_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/zorvantik_*.deb
