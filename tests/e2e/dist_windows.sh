#!/usr/bin/env bash
# The release zip as a panel builder on Windows uses it: unzipped, and its
# morvaltine-bench.exe run under Wine from that folder with nothing else beside it,
# on a simulator folder named with a drive letter and backslashes: the check of a
# panel.cfg and of the aircraft's folder, --place, --install, and no --png.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
source tests/e2e/lib/tally.sh
source tests/e2e/lib/version.sh
source tests/e2e/lib/wine.sh

native_bin=${MORVALTINE_NATIVE_BIN:-$root/build/native/bin}
win32_bin=${MORVALTINE_WIN32_BIN:-$root/build/win32/bin}
web_dir=${MORVALTINE_WEB_DIR:-$root/build/web}
if ! [ -x "$native_bin/morvaltine-bench" ] || ! [ -f "$win32_bin/morvaltine-bench.exe" ] || ! [ -f "$web_dir/index.html" ]; then
  echo "skip (no native bench, Windows bench or page in $native_bin, $win32_bin, $web_dir)"
  finish
fi
command -v wine >/dev/null || { echo "skip (no Wine)"; finish; }
wine_prefix_ready || { fail "the Wine prefix"; finish; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVALTINE_NATIVE_BIN=$native_bin MORVALTINE_WIN32_BIN=$win32_bin MORVALTINE_WEB_DIR=$web_dir
if ! MORVALTINE_DIST_DIR=$work/dist scripts/make-dist >"$work/dist.log" 2>&1; then
  fail "make-dist" "$(tail -5 "$work/dist.log")"
  finish
fi
unzip -q "$work/dist/Morvaltine-$version.zip" -d "$work/unzipped"
dist=$work/unzipped
[ -f "$dist/morvaltine-bench.exe" ] && pass "the zip holds morvaltine-bench.exe" || fail "the zip holds morvaltine-bench.exe"
dlls=$(i686-w64-mingw32-objdump -p "$dist/morvaltine-bench.exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.DLL MSVCRT.DLL " ] && pass "it needs only KERNEL32 and msvcrt" || fail "its imports" "$dlls"
grep -q 'morvaltine-bench.exe panel "D:\\Simulator\\Aircraft\\My Plane\\panel\\panel.cfg" --install --place 1,0,0' "$dist/INSTALL.txt" &&
  grep -q "it has no --png" "$dist/INSTALL.txt" && pass "INSTALL.txt says how, in Windows paths" ||
  fail "INSTALL.txt says how, in Windows paths"

# a simulator folder as Windows shows it (Wine's Z: is the root), the aircraft's name with a space
sim=$work/Sim
mkdir -p "$sim/Gauges" "$sim/Aircraft/My Plane/panel"
printf '[fltsim.0]\r\ntitle=My Plane\r\npanel=\r\n' >"$sim/Aircraft/My Plane/aircraft.cfg"
printf '[Window Titles]\r\nWindow00=Main\r\nWindow01=Radios\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\n\r\n[Window01]\r\nsize_mm=418,366\r\n' \
  >"$sim/Aircraft/My Plane/panel/panel.cfg"
cp "$sim/Aircraft/My Plane/panel/panel.cfg" "$work/original.cfg"
winsim=$(printf 'Z:%s' "$sim" | tr / '\\')
wcfg="$winsim\\Aircraft\\My Plane\\panel\\panel.cfg"
exe() { # STATUS NAME ARGS...: the unzipped bench, run from its folder
  local want=$1 name=$2
  shift 2
  (cd "$dist" && wine ./morvaltine-bench.exe "$@") >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] && pass "$name: status $want" || fail "$name: status $got, wanted $want" "$(head -3 "$work/err" "$work/out")"
}
says() { grep -qF -- "$3" "$2" && pass "$1" || fail "$1" "wanted: $3"$'\n'"got: $(head -5 "$2")"; }

exe 0 "a check of panel.cfg" panel "$wcfg"
says "the check's summary" "$work/out" 'Window01 "Radios" (line 8): 418 x 366, no background, 0 gauge(s)'
exe 0 "a check of the aircraft's folder" panel "$winsim\\Aircraft\\My Plane"
says "the aircraft's panel folder checked" "$work/out" '== panel ("My Plane")'
exe 0 "--place --dry-run" panel "$wcfg" --place 1,0,0 --dry-run
cmp -s "$sim/Aircraft/My Plane/panel/panel.cfg" "$work/original.cfg" && pass "--dry-run writes nothing" || fail "--dry-run writes nothing"
exe 0 "--install --place" panel "$wcfg" --install --place 1,0,0
says "it says what it installed" "$work/out" "installed $winsim\\Gauges\\Morvaltine.gau ("
cmp -s "$sim/Gauges/Morvaltine.gau" "$dist/Morvaltine.gau" && pass "the zip's Morvaltine.gau is what is installed" ||
  fail "the zip's Morvaltine.gau is what is installed"
# the line --place writes, as the native bench writes it
cp "$work/original.cfg" "$work/native.cfg"
"$native_bin/morvaltine-bench" panel "$work/native.cfg" --place 1,0,0 >/dev/null 2>&1
cmp -s "$sim/Aircraft/My Plane/panel/panel.cfg" "$work/native.cfg" && pass "the placement is what the native bench writes" ||
  fail "the placement" "$(diff <(tr -d '\r' <"$work/native.cfg") <(tr -d '\r' <"$sim/Aircraft/My Plane/panel/panel.cfg"))"
cmp -s "$sim/Aircraft/My Plane/panel/panel.cfg.orig" "$work/original.cfg" && pass "the original kept as panel.cfg.orig" ||
  fail "the original kept as panel.cfg.orig"
says "the check of the file written finds the gauge installed" "$work/out" "runs live; found $winsim\\Gauges\\Morvaltine.gau"
exe 0 "--install again" panel "$wcfg" --install
says "the same module again: nothing written" "$work/out" "is this module already"
[ "$(ls -A "$sim/Gauges")" = Morvaltine.gau ] && pass "the Gauges folder holds the module alone" || fail "the Gauges folder" "$(ls -A "$sim/Gauges")"
# a panel.cfg with another name (a hard link, which Wine shows as Windows does): refused unless --force
mkdir -p "$sim/Aircraft/Twin/panel"
ln "$work/original.cfg" "$sim/Aircraft/Twin/panel/panel.cfg"
exe 2 "--place on a panel.cfg with another name" panel "$winsim\\Aircraft\\Twin\\panel\\panel.cfg" --place 1,0,0
says "the hard link is said" "$work/err" "has 1 other name (a hard link): an edit here would give it a panel.cfg of its own"
[ "$(ls -A "$sim/Aircraft/Twin/panel")" = panel.cfg ] && pass "nothing written beside it" || fail "nothing written beside it"
exe 0 "--place --force on it" panel "$winsim\\Aircraft\\Twin\\panel\\panel.cfg" --place 1,0,0 --force
cmp -s "$sim/Aircraft/Twin/panel/panel.cfg" "$work/native.cfg" && [ "$(stat -c %h "$work/original.cfg")" = 1 ] &&
  pass "--force: the name gets a file of its own" || fail "--force: the name gets a file of its own"
exe 2 "--png" panel "$wcfg" --png "$winsim\\x.png"
says "--png: this bench does not draw, said" "$work/err" "this bench cannot write PNG files"

finish
