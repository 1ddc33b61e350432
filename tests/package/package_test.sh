#!/bin/sh
# Builds the package, checks it as Debian would (lintian, the desktop entries, the manual
# pages), unpacks it and prints the demo race's first heat with the installed ergebnis: to a
# file and as a PDF through the installed printout module. The installed programs must find
# their data and module in the installed tree, never in the source tree: the printout equals
# that of the build tree's ergebnis, and no installed file names the source folder.
# As root with ZV_TEST_DPKG_INSTALL=1 (CI) the package is also installed with dpkg -i.
set -u
src=$1 out=$2 bin=$3
command -v dpkg-deb >/dev/null || { echo "SKIP: no dpkg-deb"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

"$src/tools/package.sh" --no-deps "$out" >"$out.log" 2>&1 || { cat "$out.log"; fail "no package"; }
deb=$(ls "$out"/zorvantik_*.deb)

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$out/lintian.txt" 2>&1
  rc=$?
  grep -E '^[EW]:' "$out/lintian.txt"
  [ $rc = 0 ] || { cat "$out/lintian.txt"; fail "lintian reports errors or did not run (exit $rc)"; }
else
  echo "note: lintian not installed, not run"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$src"/packaging/*.desktop || fail "desktop entries do not validate"
fi
for page in "$src"/packaging/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || fail "the package does not unpack"
usr=$work/root/usr
for p in zorvantik zorvantik-rennleitung menue zeitnahm finale ergebnis statistk starter \
         einstell uhrzeit ampelaus titel bahnsicht bahnsim rennserver; do
  [ -x "$usr/bin/$p" ] || fail "no installed program $p"
  [ -f "$usr/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
done
[ -f "$usr/share/zorvantik/SysHelp.Hlp" ] || fail "no installed help file"
ls "$usr"/lib/*/zorvantik/zvprintout.so >/dev/null 2>&1 || fail "no installed printout module"
if grep -rlF "$src" "$work/root" >"$work/named"; then
  fail "installed files name the source tree: $(cat "$work/named")"
fi

# The demo race in a folder of its own, its protocol taken from the installed data.
printheat() { # program-folder target result
  rm -rf "$work/race" && mkdir "$work/race" && cp "$usr/share/zorvantik/demo/demo.pro" "$work/race/"
  printf 'Enter\nEnter\n"N"\nEnter\n' >"$work/keys"
  (cd "$work/race" && env -u ZV_DATA HOME="$work" ZV_KEYS="$work/keys" ZV_PRINTER="$2" \
     "$1/ergebnis" PRINTER >/dev/null 2>"$work/err") || { cat "$work/err"; fail "$1/ergebnis PRINTER failed"; }
  [ -s "$3" ] || fail "$1/ergebnis printed nothing to $3"
}
printheat "$usr/bin" "file:$work/installed.prn" "$work/installed.prn"
printheat "$bin" "file:$work/built.prn" "$work/built.prn"
cmp -s "$work/installed.prn" "$work/built.prn" || fail "the installed ergebnis prints otherwise than the built one"
printheat "$usr/bin" "pdf:$work/installed.pdf" "$work/installed.pdf"
if command -v pdftotext >/dev/null; then
  pdftotext "$work/installed.pdf" - | grep -q "Vorlauf" || fail "the installed module's PDF lacks the list"
fi

if [ "$(id -u)" = 0 ] && [ "${ZV_TEST_DPKG_INSTALL:-}" = 1 ]; then
  dpkg -i "$deb" >/dev/null || fail "dpkg -i fails"
  printheat /usr/bin "file:$work/system.prn" "$work/system.prn"
  cmp -s "$work/system.prn" "$work/built.prn" || fail "the system-wide ergebnis prints otherwise"
  dpkg -r zorvantik >/dev/null || fail "dpkg -r fails"
fi
echo "package ok: $(basename "$deb")"
