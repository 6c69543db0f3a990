#!/usr/bin/env bash
# Virtual-cockpit sheets from the command line: --window vc01 --png draws the
# texture at pixel_size with Morvaltine's own pixels where its line puts it and
# the colour elsewhere, a click reaches the gauge's point, --place vc01 writes
# into that section and nowhere else, and a sheet that is not there is refused.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Window00 holds another gauge, so that a picture of it would show no Morvaltine
printf '[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Other!A, 0, 0, 50, 50\r\n\r\n[VCockpit01]\r\nsize_mm=512,512\r\npixel_size=512,512\r\ntexture=$VC01\r\nbackground_color=0,0,80\r\ngauge00=Morvaltine!Morvaltine, 20, 30\r\ngauge01=Other!B, 600, 0, 40, 40\r\ngauge02=Pic!Face, 460, 420\r\n' >"$work/panel.cfg"
# another gauge from its own picture: a gauge folder, its XML naming an 8 x 8 green bitmap
mkdir "$work/Pic"
printf '<Gauge Name="Face"><Image Name="face.bmp"/></Gauge>' >"$work/Pic/Face.xml"
python3 - "$work/Pic/face.bmp" <<'PY'
import struct, sys
pixels = bytes([0, 200, 0]) * 64
head = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + pixels)
PY
cp "$work/panel.cfg" "$work/original.cfg"

"$bench" render --png "$work/gauge.png" >/dev/null 2>&1
"$bench" panel "$work/panel.cfg" --window vc01 --png "$work/vc.png" >"$work/out" 2>"$work/err"
got=$?
if [ "$got" -eq 0 ] && python3 - "$work/vc.png" "$work/gauge.png" <<'PY'
import struct, sys, zlib

def rgba(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += n + 12
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, rows

W, H, sheet = rgba(sys.argv[1])
gw, gh, gauge = rgba(sys.argv[2])
assert (W, H) == (512, 512), (W, H)
px = lambda rows, x, y: tuple(rows[y][x * 4:x * 4 + 4])
# the gauge's own opaque pixels at (20, 30) of the sheet, the colour around it
for y in range(0, gh, 7):
    for x in range(0, gw, 5):
        g = px(gauge, x, y)
        if g[3] == 255:
            assert px(sheet, 20 + x, 30 + y) == g, (x, y, px(sheet, 20 + x, 30 + y), g)
for x, y in ((19, 30), (20, 29), (438, 200), (200, 396), (511, 511), (0, 0), (459, 420), (468, 427)):
    assert px(sheet, x, y) == (0, 0, 80, 255), (x, y, px(sheet, x, y))
# Pic!Face at its own 8 x 8
for x, y in ((460, 420), (467, 427), (463, 425)):
    assert px(sheet, x, y) == (0, 200, 0, 255), (x, y, px(sheet, x, y))
PY
then pass "--window vc01 --png: a 512 x 512 sheet, the gauge's pixels at 20, 30, another gauge's own picture, the colour elsewhere"
else fail "--window vc01 --png: a 512 x 512 sheet, the gauge's pixels at 20, 30, another gauge's own picture, the colour elsewhere" "status $got: $(cat "$work/err")"; fi
"$bench" panel "$work/panel.cfg" --window vc01 --click 30,40 >"$work/out" 2>"$work/err"
grep -qF "click (30, 40) of VCockpit01: line 13 at (10, 10) of the gauge" "$work/out" &&
  pass "--click on the sheet reaches the gauge's point" ||
  fail "--click on the sheet reaches the gauge's point" "$(grep -e click -e wrote "$work/out")"
"$bench" panel "$work/panel.cfg" --window vc01 --png "$work/vc.png" >"$work/out" 2>"$work/err"
grep -qF "wrote $work/vc.png (VCockpit01)" "$work/out" && grep -qF "VCockpit01 (line 8): a sheet of 512 x 512 pixels, texture \$VC01, 3 gauge(s) (--window vc01)" "$work/out" &&
  grep -qF "panel.cfg:14: warning: gauge01 lies wholly outside VCockpit01 (512 x 512): it is never seen [gauge-outside]" "$work/out" &&
  grep -qF "  gauge02 Pic!Face at 460, 420, 8 x 8 (line 15): drawn from " "$work/out" &&
  pass "the summary names the sheet and its gauge lines; a gauge off it is a warning" ||
  fail "the summary names the sheet and its gauge lines; a gauge off it is a warning" "$(cat "$work/out")"

"$bench" panel "$work/panel.cfg" --place vc01,100,120,209,183 >"$work/out" 2>"$work/err"
got=$?
want=$(sed 's/^gauge00=Morvaltine!Morvaltine, 20, 30\r$/gauge00=Morvaltine!Morvaltine, 100, 120, 209, 183\r/' "$work/original.cfg")
if [ "$got" -eq 0 ] && [ "$(cat "$work/panel.cfg")" = "$want" ] && cmp -s "$work/panel.cfg.orig" "$work/original.cfg" &&
   grep -qF "panel.cfg:13: moved to gauge00=Morvaltine!Morvaltine, 100, 120, 209, 183" "$work/out"; then
  pass "--place vc01 moves the sheet's line, every other byte kept"
else fail "--place vc01 moves the sheet's line, every other byte kept" "status $got: $(cat "$work/out" "$work/err" | tail -4)"; fi

"$bench" panel "$work/panel.cfg" --move gauge01@vc01,500,0 --dry-run >"$work/out" 2>"$work/err"
grep -qxF -- "+gauge01=Other!B, 500, 0, 40, 40"$'\\r' "$work/out" && grep -qxF -- "-gauge01=Other!B, 600, 0, 40, 40"$'\\r' "$work/out" &&
  pass "--move KEY@vc01 moves the sheet's line" || fail "--move KEY@vc01 moves the sheet's line" "$(cat "$work/out" "$work/err")"

sed -i 's/^gauge00=Morvaltine.*\r$//' "$work/panel.cfg"
rm -f "$work/panel.cfg.orig"
"$bench" panel "$work/panel.cfg" --place vc1,0,0 >"$work/out" 2>"$work/err"
if [ "$(sed -n 16p "$work/panel.cfg")" = "$(printf 'gauge03=Morvaltine!Morvaltine, 0, 0, 418, 366\r')" ] &&
   [ "$(sed -n 6p "$work/panel.cfg")" = "$(printf 'gauge00=Other!A, 0, 0, 50, 50\r')" ] && [ "$(sed -n 7p "$work/panel.cfg")" = "$(printf '\r')" ]; then
  pass "--place vc1 adds the line after the sheet's last gauge line, not the window's"
else fail "--place vc1 adds the line after the sheet's last gauge line, not the window's" "$(cat -A "$work/panel.cfg" | tail -4)"; fi

"$bench" panel "$work/panel.cfg" --json >"$work/out" 2>"$work/err"
python3 -c 'import json,sys; v=json.load(open(sys.argv[1]))["vcockpits"][0]; assert (v["target"], v["texture"], v["pixel_size"], v["size"]) == (1001, "$VC01", [512, 512], [512, 512]), v' "$work/out" &&
  pass "--json: a sheet's target, texture and pixel_size" || fail "--json: a sheet's target, texture and pixel_size" "$(head -c 400 "$work/out")"

printf '[VCockpit03]\r\nsize_mm=64,64\r\n' >"$work/only.cfg"
"$bench" panel "$work/only.cfg" --png "$work/only.png" >"$work/out" 2>"$work/err"
got=$?
[ "$got" -eq 2 ] && grep -qF "has no window to draw; its virtual cockpit is drawn with --window vc03" "$work/err" &&
  pass "a panel of a virtual cockpit alone: --png says how to draw it" ||
  fail "a panel of a virtual cockpit alone: --png says how to draw it" "status $got: $(cat "$work/err")"

for args in "--window vc02" "--window vcx" "--place vc02,0,0"; do
  # shellcheck disable=SC2086
  "$bench" panel "$work/panel.cfg" $args >"$work/out" 2>"$work/err"
  got=$?
  case "$args" in
    "--window vc02") says="has no \[VCockpit02\] section"; want=2 ;;
    "--window vcx") says="is not a window number from 0 to 63 nor a virtual cockpit"; want=2 ;;
    *) says="VCockpit02 has no \[VCockpit02\] section; nothing written"; want=1 ;;
  esac
  [ "$got" -eq "$want" ] && grep -q "$says" "$work/out" "$work/err" && pass "$args refused: $want" ||
    fail "$args refused: $want" "status $got: $(cat "$work/out" "$work/err" | tail -2)"
done
finish
