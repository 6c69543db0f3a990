#!/usr/bin/env bash
# The panel command as a panel builder runs it: the demo panel's diagnostics and
# exit status, --json, --png, --click through the placement, --place with its
# copy of the original and --dry-run, and files or options it refuses. Native
# bench; the Windows bench under Wine gives the same JSON.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
export WINEDEBUG=-all
bench=build/native/bin/morvaltine-bench
wbench=build/win32/bin/morvaltine-bench.exe
demo=tests/bench/panelcfg/fixture/SIM/Aircraft/Demo/panel

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r tests/bench/panelcfg/fixture/SIM "$work/SIM"
cfg="$work/SIM/Aircraft/Demo/panel/panel.cfg"
printf '[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\n// radios\r\ngauge00=Morvaltine!Morvaltine, 300, 200, 627, 549\r\n' >"$work/clean.cfg"
mkdir "$work/dir.cfg"

expect_status() { # NAME WANT ARGS...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -eq "$want" ]; then pass "$name"; else fail "$name" "status $got, wanted $want: $(head -3 "$work/err")"; fi
}

expect_status "the demo panel has errors: status 1" 1 "$bench" panel "$demo/panel.cfg"
if head -1 "$work/out" | grep -qx "$demo/panel.cfg:5: error: Window03 comes after a gap: .*"; then
  pass "diagnostics read FILE:LINE: severity: text"
else fail "diagnostics read FILE:LINE: severity: text" "$(head -1 "$work/out")"; fi
grep -q '^3 error(s), 5 warning(s), 7 note(s)$' "$work/out" && pass "a count at the end" || fail "a count at the end" "$(tail -1 "$work/out")"
grep -qx "$demo/panel.cfg:5: error: .* \[window-gap\]" "$work/out" && grep -qx '  fix-it: line 30: \[Window02\]' "$work/out" &&
  pass "each diagnostic ends with its code, fix-its under it" || fail "each diagnostic ends with its code, fix-its under it" "$(head -3 "$work/out")"

# the summary speaks the terminal's UTF-8: the title's Windows-1252 e-acute is two bytes there
grep -qF "$(printf 'Window01 "Radio stack (r\xc3\xa9glage)"')" "$work/out" && pass "the summary shows the code page as UTF-8" ||
  fail "the summary shows the code page as UTF-8" "$(grep '^Window01' "$work/out")"

printf '[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Other!Asi, 10, 10, 150\r\ngauge01=Other!Vsi, 200, 10\r\n' >"$work/sizes.cfg"
"$bench" panel "$work/sizes.cfg" >"$work/out" 2>"$work/err"
if grep -qF "gauge00 Other!Asi at 10, 10, 150 wide in its own shape (drawn 150 x 150) (line 6)" "$work/out" &&
   grep -qF "gauge01 Other!Vsi at 200, 10, its own size (drawn 48 x 48) (line 7)" "$work/out"; then
  pass "a gauge of unknown shape: the width given and the box drawn"
else fail "a gauge of unknown shape: the width given and the box drawn" "$(grep Other "$work/out")"; fi
printf '[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=64,64\nbackground_color=30,32,36\n[Window01]\nsize_mm=64,64\nbackground_color=0,0,0\n' >"$work/filled.cfg"
"$bench" panel "$work/filled.cfg" >"$work/out" 2>"$work/err"
if grep -qF 'Window00 "A" (line 4): 64 x 64, filled with 30,32,36, 0 gauge(s)' "$work/out" &&
   grep -qF 'Window01 "B" (line 7): 64 x 64, no background, 0 gauge(s)' "$work/out"; then
  pass "the summary names the colour a window is filled with; black is no background"
else fail "the summary names the colour a window is filled with; black is no background" "$(grep '^Window' "$work/out")"; fi
"$bench" panel "$work/sizes.cfg" --json >"$work/out" 2>"$work/err"
if python3 -c 'import json,sys; g=json.load(open(sys.argv[1]))["windows"][0]["gauges"]; assert [(x["w"], x["h"]) for x in g]==[(150, None), (None, None)], g' "$work/out"; then
  pass "--json: a width alone is given, the unknown height null"
else fail "--json: a width alone is given, the unknown height null" "$(head -c 300 "$work/out")"; fi

expect_status "a clean panel: status 0" 0 "$bench" panel "$work/clean.cfg"
expect_status "--json of the clean panel" 0 "$bench" panel "$work/clean.cfg" --json --click 324,223
if python3 - "$work/out" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
w = j["windows"][0]
g = w["gauges"][0]
assert w["number"] == 0 and w["title"] == "Main" and w["size"] == [1024, 768] and w["line"] == 4, w
assert (g["number"], g["line"], g["x"], g["y"], g["w"], g["h"], g["runs"]) == (0, 7, 300, 200, 627, 549, True), g
assert g["found"] is None and len(g["tried"]) == 6, g
f = g["frame"]
assert f["gauge"] == "Morvaltine" and len(f["elements"]) == 24, f.keys()
# (324, 223) is (24, 23) of the box at 1.5 times: the gauge's (16, 15), COM1 up
assert f["clicks"][0]["x"] == 16 and f["clicks"][0]["y"] == 15 and f["clicks"][0]["name"] == "com1_whole_inc", f["clicks"]
assert f["key_events"][-1] == {"id": 65637, "param": 0}, f["key_events"]
assert j["clicks"][0]["line"] == 7, j
assert [(d["line"], d["severity"], d["code"]) for d in j["diagnostics"]] == [(7, "note", "module-not-installed")], j["diagnostics"]
assert w["created"] is True and "why" not in w, w
assert j["summary"] == {"windows": 1, "gauges": 1, "errors": 0, "warnings": 0, "notes": 1}, j["summary"]
assert j["encoding"] == "windows-1252", j
PY
then pass "--json: windows, gauges, the frame after the click"; else fail "--json: windows, gauges, the frame after the click"; fi

expect_status "--json of the demo panel" 1 "$bench" panel "$demo/panel.cfg" --json
if python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); d=j["diagnostics"]; assert d[0]["line"]==5 and d[0]["severity"]=="error" and d[0]["code"]=="window-gap"; assert d[0]["fix"]==[{"line": 5, "text": "Window02=GPS"}, {"line": 30, "text": "[Window02]"}], d[0]; assert j["windows"][1]["title"]=="Radio stack (r\u00e9glage)"; assert (j["windows"][2]["created"], j["windows"][2]["why"])==(False, "after a gap"); assert j["summary"]["errors"]==3' "$work/out"; then
  pass "--json: diagnostics, the code page as UTF-8"; else fail "--json: diagnostics, the code page as UTF-8"; fi

expect_status "--png of window 1" 1 "$bench" panel "$demo/panel.cfg" --window 01 --png "$work/w1.png"
[ "$(head -c 8 "$work/w1.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] && pass "--png writes a PNG" || fail "--png writes a PNG"
expect_status "--png of a window without a size" 1 "$bench" panel "$demo/panel.cfg" --window 3 --png "$work/w3.png"
[ ! -e "$work/w3.png" ] && grep -q "Window03 has no size; no picture written" "$work/out" && pass "no picture of a window without a size" || fail "no picture of a window without a size"

cp "$cfg" "$work/before.cfg"
expect_status "--place --dry-run" 0 "$bench" panel "$cfg" --place 1,0,0,418 --dry-run
if grep -qxF -- '-gauge00=Morvaltine!Radio, 0, 0\r' "$work/out" && grep -qxF -- '+gauge00=Morvaltine!Radio, 0, 0, 418, 366\r' "$work/out" &&
   cmp -s "$cfg" "$work/before.cfg" && [ ! -e "$cfg.orig" ]; then
  pass "--dry-run prints the diff and writes nothing"; else fail "--dry-run prints the diff and writes nothing" "$(cat "$work/out")"; fi
expect_status "--place into a window with errors elsewhere: status 0" 0 "$bench" panel "$cfg" --place 1,0,0,418
if cmp -s "$cfg.orig" "$work/before.cfg" && [ "$(cmp -l "$cfg" "$work/before.cfg" 2>/dev/null | wc -l)" -gt 0 ] &&
   [ "$(wc -c <"$cfg")" -eq $(($(wc -c <"$work/before.cfg") + 10)) ] && grep -q "the original is kept as $cfg.orig" "$work/out"; then
  pass "--place keeps the original beside it"; else fail "--place keeps the original beside it" "$(cat "$work/out")"; fi
grep -q "^$cfg:26: error: gauge00: the module has no gauge Radio; it has Morvaltine \[module-gauge\]" "$work/out" &&
  pass "after --place the placed line is checked like any other" || fail "after --place the placed line is checked like any other" "$(grep ':26:' "$work/out")"
expect_status "--place again" 0 "$bench" panel "$cfg" --place 0,10,10
[ -e "$cfg.orig1" ] && cmp -s "$cfg.orig" "$work/before.cfg" && pass "a second copy never overwrites the first" || fail "a second copy never overwrites the first"
cp "$cfg" "$work/placed.cfg"
expect_status "--place into a window without a title: status 1" 1 "$bench" panel "$cfg" --place 2,0,0
cmp -s "$cfg" "$work/placed.cfg" && [ ! -e "$cfg.orig2" ] && pass "nothing written for a window without a title" || fail "nothing written for a window without a title"
chmod 0444 "$cfg"
expect_status "--place into a read-only panel.cfg: status 2" 2 "$bench" panel "$cfg" --place 0,20,20
cmp -s "$cfg" "$work/placed.cfg" && [ ! -e "$cfg.orig2" ] && pass "nothing written to a read-only file" || fail "nothing written to a read-only file"
expect_status "--place --force into a read-only panel.cfg" 0 "$bench" panel "$cfg" --place 0,20,20 --force
[ "$(stat -c %a "$cfg" "$cfg.orig2" | tr '\n' ' ')" = "444 444 " ] && ! cmp -s "$cfg" "$work/placed.cfg" &&
  pass "--force writes it, and it and its copy stay read-only" || fail "--force writes it, and it and its copy stay read-only"

# --place into a window after a gap: written, said as a warning, every line number that of the file written
chmod 0644 "$cfg"
expect_status "--place into a window never created: written" 0 "$bench" panel "$cfg" --place 3,0,0,100
if grep -q "^$cfg:32: warning: written into Window03, which the simulator never creates (after a gap).*\[place-not-created\]" "$work/out" &&
   grep -q "^$cfg:34: note: \[VCockpit01\]" "$work/out" && grep -q "^$cfg:32: added gauge01=Morvaltine!Morvaltine, 0, 0, 100, 88$" "$work/out"; then
  pass "--place reports the file as written"; else fail "--place reports the file as written" "$(grep -E ':3[0-9]:' "$work/out")"; fi

# --fix: the diff first, then every fix-it in one write, the check of the file written
cp -r tests/bench/panelcfg/fixture/SIM "$work/F"
fix="$work/F/Aircraft/Demo/panel/panel.cfg"
expect_status "--fix --dry-run" 0 "$bench" panel "$fix" --fix --dry-run
if grep -qxF -- '-Window03=GPS\r' "$work/out" && grep -qxF -- '+[Window02]\r' "$work/out" && grep -qxF -- '+gauge06=Other!Vsi, 0, 0, 10, 10\r' "$work/out" &&
   cmp -s "$fix" "$demo/panel.cfg"; then pass "--fix --dry-run prints the diff, CRs shown"; else fail "--fix --dry-run prints the diff, CRs shown" "$(head -20 "$work/out")"; fi
expect_status "--fix key-misspelt,dot-form" 0 "$bench" panel "$fix" --fix key-misspelt,dot-form
if grep -q "^$fix: applied 2 fix-it(s)$" "$work/out" && ! grep -q "key-misspelt\|dot-form" "$work/out" &&
   grep -q "window-gap" "$work/out" && cmp -s "$fix.orig" "$demo/panel.cfg" &&
   [ "$(cmp -l "$fix" "$demo/panel.cfg" | wc -l)" -eq 3 ]; then
  pass "--fix CODES applies those, keeps the original, checks the file written"; else fail "--fix CODES applies those" "$(tail -5 "$work/out")"; fi
expect_status "--fix of the rest: written, status 0" 0 "$bench" panel "$fix" --fix
grep -q "^1 error(s)" "$work/out" && ! grep -q "fix-it:" "$work/out" && grep -q "^$fix:30: warning: \[Window02\] has neither" "$work/out" && pass "--fix: what is left has no fix-it" || fail "--fix: what is left has no fix-it" "$(grep -E 'error|fix' "$work/out" | head)"
expect_status "--fix with nothing to fix" 1 "$bench" panel "$fix" --fix
grep -q "no fix-it to apply; nothing written" "$work/out" && [ ! -e "$fix.orig2" ] && pass "nothing to fix: nothing written" || fail "nothing to fix: nothing written"

# UTF-16 with a mark: the same diagnostics as the code page, and --fix keeps its bytes
cp -r tests/bench/panelcfg/fixture/SIM "$work/U"
u16="$work/U/Aircraft/Demo/panel/panel.cfg"
python3 - "$demo/panel.cfg" "$u16" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("cp1252")
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
cp "$u16" "$work/utf16.before"
(cd "$demo" && "$root/$bench" panel panel.cfg) >"$work/cp.out"
(cd "$(dirname "$u16")" && "$root/$bench" panel panel.cfg) >"$work/u16.out"
if cmp -s "$work/cp.out" "$work/u16.out"; then
  pass "a UTF-16 file reads as the same panel"; else fail "a UTF-16 file reads as the same panel" "$(diff "$work/cp.out" "$work/u16.out" | head -5)"; fi
expect_status "--fix of a UTF-16 file" 0 "$bench" panel "$u16" --fix window-gap
if python3 - "$work/utf16.before" "$u16" <<'PY'
import sys
a, b = (open(f, "rb").read() for f in sys.argv[1:])
assert b[:2] == b"\xff\xfe", b[:2]
want = a.decode("utf-16").replace("Window03=GPS", "Window02=GPS").replace("[Window03]", "[Window02]")
assert b == b"\xff\xfe" + want.encode("utf-16-le"), "bytes differ"
PY
then pass "--fix keeps UTF-16, its mark and CRLF"; else fail "--fix keeps UTF-16, its mark and CRLF"; fi

# a whole-file diagnostic has no line number; --window of a window with a title and no section
printf '[Window00]\r\nsize_mm=10,10\r\n' >"$work/untitled.cfg"
expect_status "no [Window Titles]: status 1" 1 "$bench" panel "$work/untitled.cfg"
grep -qx "$work/untitled.cfg: error: no \[Window Titles\] section: the simulator creates no window \[no-window-titles\]" "$work/out" &&
  pass "a whole-file diagnostic is FILE: severity: text" || fail "a whole-file diagnostic is FILE: severity: text" "$(head -2 "$work/out")"
printf '[Window Titles]\r\nWindow00=A\r\nWindow01=B\r\n[Window00]\r\nsize_mm=10,10\r\n' >"$work/nosection.cfg"

# ARGS (eval'd) | status | stderr starts with "morvaltine-bench: "
while IFS='|' read -r args want says; do
  [ -z "$args" ] && continue
  eval "set -- $args"
  "$bench" "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -eq "$want" ] && head -1 "$work/err" | grep -qF -- "$says"; then pass "panel $args"
  else fail "panel $args" "status $got: $(head -2 "$work/err")"; fi
done <<ROWS
panel "$work/missing.cfg"|2|cannot read panel.cfg $work/missing.cfg: no such file
panel "$work/dir.cfg"|2|cannot read panel.cfg $work/dir.cfg: a directory
panel /dev/null/x|2|cannot read panel.cfg /dev/null/x
panel "$work/clean.cfg" --window 64|2|--window: '64' is not a window number
panel "$work/clean.cfg" --window 5|2|has no [Window05] section
panel "$work/clean.cfg" --place 0,1|2|--place takes N,X,Y[,W[,H]]
panel "$work/clean.cfg" --place 0,1,2,0|2|--place: W and H are whole numbers
panel "$work/clean.cfg" --dry-run|2|--dry-run goes with --place or --fix
panel "$work/clean.cfg" --force|2|--force goes with --place or --fix
panel "$work/clean.cfg" --fix nonsense|2|--fix: 'nonsense' is not a diagnostic code
panel "$work/clean.cfg" --fix --place 0,1,2|2|--fix and --place: one edit at a time
panel "$work/nosection.cfg" --window 1|2|--window 1: $work/nosection.cfg has no [Window01] section
panel "$work/clean.cfg" --click 1,2,x|2|--click '1,2,x': unexpected 'x'
panel ''|2|PANEL_CFG: must not be empty
ROWS

head -c 2000000 /dev/zero | tr '\0' ';' >"$work/big.cfg"
expect_status "a panel.cfg past 1 MiB: status 2" 2 "$bench" panel "$work/big.cfg"
head -c 3000 /dev/urandom >"$work/binary.cfg"; printf '\0' >>"$work/binary.cfg"
expect_status "a binary file: status 1" 1 "$bench" panel "$work/binary.cfg"
grep -q "error: a NUL byte: this is not a panel.cfg text file" "$work/out" && pass "a binary file is named as such" || fail "a binary file is named as such" "$(head -2 "$work/out")"

if [ -x "$wbench" ] && command -v wine >/dev/null; then
  "$bench" panel "$work/clean.cfg" --json --click 324,223 >"$work/native.json"
  wine "$wbench" panel "$work/clean.cfg" --json --click 324,223 >"$work/win32.json" 2>"$work/err"
  # (the places tried are the same, written with each system's separator)
  if python3 -c 'import json,sys; a,b=(json.load(open(f)) for f in sys.argv[1:]); [g.pop("tried") for j in (a,b) for w in j["windows"] for g in w["gauges"]]; [d.pop("message") for j in (a,b) for d in j["diagnostics"]]; assert a==b' "$work/native.json" "$work/win32.json"; then
    pass "the Windows bench gives the same JSON"; else fail "the Windows bench gives the same JSON" "$(head -3 "$work/err")"; fi
  # panel over the .gau itself: the native bench runs it under Wine and draws the same window
  gau=build/win32/bin/Morvaltine.gau
  if [ -f "$gau" ]; then
    "$bench" panel "$work/clean.cfg" --png "$work/so.png" --click 324,223 >"$work/so.out" 2>&1
    "$bench" --module "$gau" panel "$work/clean.cfg" --png "$work/gau.png" --click 324,223 >"$work/gau.out" 2>"$work/err"
    got=$?
    if [ "$got" -eq 0 ] && cmp -s "$work/so.png" "$work/gau.png" && grep -q "line 7 at (16, 15) of the gauge, area .* com1_whole_inc" "$work/gau.out"; then
      pass "panel over the .gau: the same picture and click"; else fail "panel over the .gau: the same picture and click" "status $got: $(head -3 "$work/err")"; fi
  fi
fi
finish
