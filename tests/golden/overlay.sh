#!/usr/bin/env bash
# The overlay's golden: `render --overlay` of the default state compared with
# overlay.png pixel by pixel, with no tolerance (the PNG bytes may differ with the
# zlib that wrote them; the pixels may not). On a mismatch the picture is left as
# overlay.png.actual.png. Refresh on purpose, from this folder:
#   morvaltine-bench render --overlay --png overlay.png
#   overlay.sh BENCH
set -uo pipefail
bench=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" render --overlay --png "$work/overlay.png" || { echo "FAIL: render --overlay exited $?"; exit 1; }
python3 - "$here/overlay.png" "$work/overlay.png" <<'PY' || { cp "$work/overlay.png" "$here/overlay.png.actual.png"; exit 1; }
import struct, sys, zlib

def pixels(path):
    """8-bit RGB or RGBA, not interlaced, as libpng's simplified writer makes them."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"FAIL: {path} is not a PNG")
    at, idat, head = 8, b"", None
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    width, height, depth, colour, _, _, interlace = head
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"FAIL: {path}: depth {depth}, colour type {colour}, interlace {interlace} not read here")
    step = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + step]) + ((255,) if step == 3 else ()) for x in range(0, stride, step)])
        prev = line
    return width, height, rows

(gw, gh, golden), (aw, ah, actual) = pixels(sys.argv[1]), pixels(sys.argv[2])
if (gw, gh) != (aw, ah):
    sys.exit(f"FAIL: overlay.png is {gw} x {gh}, the overlay {aw} x {ah}")
diff = [(x, y) for y in range(gh) for x in range(gw) if golden[y][x] != actual[y][x]]
if diff:
    sys.exit(f"FAIL: {len(diff)} pixels of the overlay differ from overlay.png, the first at {diff[0]}")
print(f"ok   the overlay matches overlay.png ({gw} x {gh} pixels)")
PY
