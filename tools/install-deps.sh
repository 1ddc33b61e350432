#!/bin/sh
# Installs the Debian/Ubuntu packages the suite needs to build and test (list: .ci/packages).
set -e
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
packages=$(grep -v '^[[:space:]]*#' "$here/.ci/packages" | tr '\n' ' ')
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
