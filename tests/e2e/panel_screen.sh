#!/usr/bin/env bash
# The panel as the simulator shows it, run as a panel builder would: other gauges
# drawn from their own files (a second module of our interface that the tests
# build, a copy of our .gau under another name, a cabinet made here with gcab, a
# gauge folder), damaged ones drawn as boxes with a note, and --screen placing
# every window, with --show, --click in screen coordinates and --png.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench
second=build/native-asan/tests/bench/panelcfg/Second.gau
gau=build/win32/bin/Morvaltine.gau
face=tests/bench/panelcfg/fixture/second_gauge/face.bmp
source tests/e2e/lib/tally.sh

for f in "$bench" "$second" "$gau"; do
  [ -f "$f" ] || { fail "$f is built (make native native-asan win32)"; finish; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sim="$work/SIM"
mkdir -p "$sim/Gauges/Dials" "$sim/Aircraft/Test/panel" "$work/cab"
cp "$second" "$sim/Gauges/Second.gau"
cp "$gau" "$sim/Gauges/Other.gau"
head -c 700 "$second" >"$sim/Gauges/Broken.gau"
printf '<Gauge Name="Dial"><Image Name="dial.bmp"/></Gauge>' >"$work/cab/Dial.xml"
cp "$face" "$work/cab/dial.bmp"
(cd "$work/cab" && gcab -c -z "$sim/Gauges/Xml.cab" Dial.xml dial.bmp) || fail "gcab makes a cabinet"
head -c 90 "$sim/Gauges/Xml.cab" >"$sim/Gauges/Torn.cab"
cp "$work/cab/Dial.xml" "$work/cab/dial.bmp" "$sim/Gauges/Dials/"
cfg="$sim/Aircraft/Test/panel/panel.cfg"
printf '%s\r\n' '[Window Titles]' 'Window00=Main panel' 'Window01=Radios' 'Window02=GPS' '' \
  '[Window00]' 'size_mm=1600,1200' 'position=0' \
  'gauge00=Second!Clock, 10, 10' 'gauge01=Second!Offset, 100, 10, 60' 'gauge02=Xml!Dial, 200, 10' \
  'gauge03=Dials!Dial, 300, 10, 80, 40' 'gauge04=Other!Morvaltine, 10, 200' \
  'gauge05=Morvaltine!Morvaltine, 600, 500, 418, 366' 'gauge06=Broken!Clock, 10, 700' 'gauge07=Torn!Dial, 100, 700' '' \
  '[Window01]' 'size_mm=418,366' 'position=2' 'gauge00=Morvaltine!Morvaltine, 0, 0' '' \
  '[Window02]' 'size_mm=300,200' 'visible=0' 'gauge00=Second!Clock, 0, 0, 300, 200' >"$cfg"

"$bench" panel "$cfg" --json >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] && pass "a panel of other gauges' files: status 0" || fail "a panel of other gauges' files: status 0" "status $status: $(head -3 "$work/err")"
if python3 - "$work/out" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
g = {x["gauge"] + "@" + x["file"]: x for x in j["windows"][0]["gauges"]}
def own(key, size, origin):
    p = g[key]["picture"]
    assert p == {"kind": "own", "size": size, "from": origin}, (key, p)
own("Clock@Second", [20, 12], "BITMAP 0x3000")
own("Offset@Second", [20, 12], "BITMAP 0x3000")
own("Dial@Xml", [20, 12], "dial.bmp")
own("Dial@Dials", [20, 12], "dial.bmp")
own("Morvaltine@Other", [418, 366], "BITMAP 0x2400")
assert (g["Clock@Second"]["w"], g["Clock@Second"]["h"]) == (20, 12), g["Clock@Second"]
assert (g["Offset@Second"]["w"], g["Offset@Second"]["h"]) == (60, 36), "a width alone keeps the picture's shape"
assert g["Morvaltine@Other"]["runs"] is False and "frame" not in g["Morvaltine@Other"]
for key in ("Clock@Broken", "Dial@Torn"):
    p = g[key]["picture"]
    assert p["kind"] == "box" and p["reason"], (key, p)
notes = [d["message"] for d in j["diagnostics"] if d["severity"] == "note"]
assert any(m.startswith("gauge06: Broken!Clock is drawn as a box: it is ") for m in notes), notes
# a cabinet that cannot be read is said of the cabinet, once, not of a file inside it
torn = [m for m in notes if "Torn" in m]
assert len(torn) == 1 and torn[0].startswith("gauge07: Torn!Dial is drawn as a box: the cabinet ") and \
    "Torn.cab cannot be read: it is not a cabinet" in torn[0], torn
PY
then pass "--json: each other gauge's picture, its own (module, copy of ours, cabinet, folder) or a box with why"
else fail "--json: each other gauge's picture, its own (module, copy of ours, cabinet, folder) or a box with why" "$(head -c 400 "$work/out")"; fi

"$bench" panel "$cfg" --screen >"$work/out" 2>"$work/err"
if grep -qx "screen 1024 x 768, bottom to top: Window00 at 0, 0 (1024 x 768), Window01 at 756, 0 (268 x 234)" "$work/out" &&
   grep -qx "hidden at start (--show opens them): Window02" "$work/out" &&
   grep -qx "Morvaltine on a 1024 × 768 screen: 268 × 234 pixels, 64 % of its own size" "$work/out" &&
   grep -q "note: the window whose design width spans the screen is taken to be the first by number" "$work/out"; then
  pass "--screen: the windows placed, the hidden one listed, Morvaltine's size there, the choice made said"
else fail "--screen: the windows placed, the hidden one listed, Morvaltine's size there, the choice made said" "$(cat "$work/out" | tail -8)"; fi

# (770, 110) on the screen is in Window01 (268 x 234 at 756, 0): gauge pixel (22, 172), on the COM2 knob
"$bench" panel "$cfg" --screen 1024,768 --show 2 --json --click 770,110 --png "$work/screen.png" >"$work/out" 2>"$work/err"
if python3 - "$work/out" "$work/screen.png" <<'PY'
import json, struct, sys
j = json.load(open(sys.argv[1]))
s = j["screen"]
assert s["size"] == [1024, 768], s
w = {x["number"]: x for x in s["windows"]}
assert (w[1]["x"], w[1]["y"], w[1]["w"], w[1]["h"], w[1]["shown"]) == (756, 0, 268, 234, True), w[1]
assert w[2]["shown"] is True and (w[2]["w"], w[2]["h"]) == (192, 128), w[2]
c = j["clicks"][0]
assert c["window"] == 1 and c["line"] == 21 and (c["gauge_x"], c["gauge_y"]) == (22, 172) and c["area"] == 15, c
png = open(sys.argv[2], "rb").read(24)
assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (1024, 768), png
PY
then pass "--screen --show --click --png: the opened window, a click through both scalings, a screen-sized picture"
else fail "--screen --show --click --png: the opened window, a click through both scalings, a screen-sized picture" "$(head -c 600 "$work/out"; cat "$work/err")"; fi

# windows that start hidden are listed by number, as --show takes them, whatever their zorder
printf '%s\r\n' '[Window Titles]' 'Window00=A' 'Window01=B' 'Window02=C' '[Window00]' 'size_mm=100,100' \
  '[Window01]' 'size_mm=50,50' 'visible=0' 'zorder=5' '[Window02]' 'size_mm=50,50' 'visible=0' >"$work/zorder.cfg"
"$bench" panel "$work/zorder.cfg" --screen >"$work/out" 2>"$work/err"
grep -qx "hidden at start (--show opens them): Window01, Window02" "$work/out" &&
  pass "--screen: the hidden windows listed by number" || fail "--screen: the hidden windows listed by number" "$(grep hidden "$work/out")"
# --show of a window after a gap, or of none, says that it is not on the screen
printf '%s\r\n' '[Window Titles]' 'Window00=A' 'Window02=C' '[Window00]' 'size_mm=100,100' '[Window02]' 'size_mm=50,50' >"$work/gap.cfg"
"$bench" panel "$work/gap.cfg" --screen --show 2,5 >"$work/out" 2>"$work/err"
grep -qx -- "--show Window02: not on the screen: the simulator never creates it" "$work/out" &&
  grep -qx -- "--show Window05: not on the screen: the file has no such window" "$work/out" &&
  pass "--screen --show of a window never created, or of none, is said" ||
  fail "--screen --show of a window never created, or of none, is said" "$(tail -4 "$work/out")"

expect_status() { # NAME WANT ARGS...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -eq "$want" ]; then pass "$name"; else fail "$name" "status $got, wanted $want: $(head -3 "$work/err")"; fi
}
expect_status "--screen 0,0 is refused" 2 "$bench" panel "$cfg" --screen 0,0
expect_status "--show without --screen is refused" 2 "$bench" panel "$cfg" --show 2
expect_status "--show of no window number is refused" 2 "$bench" panel "$cfg" --screen --show 2,x
finish
