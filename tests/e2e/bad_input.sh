#!/usr/bin/env bash
# Bad input to the bench's command line, scenario files and module files: each row
# is a case, its exit status and the start of what the bench says. Run on the native
# bench; the Windows bench under Wine for the rows that concern it.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench
module=build/native/bin/Morvaltine.so
wbench=build/win32/bin/morvaltine-bench.exe

source tests/e2e/lib/tally.sh
source tests/e2e/lib/wine.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fixtures: scenarios with one fault each, a cut-short module, odd files.
printf 'frame\npng %s/a\0b.png\n' "$work" >"$work/nul.scn"
printf 'frame\nset 81 1\033[31m\n' >"$work/esc.scn"
printf 'frame\npng %s/missing/x.png\n' "$work" >"$work/png_fails.scn"
printf 'set 999 5\n' >"$work/unknown_var.scn"
printf 'frame\r\nexpect text 2 "118.25"\r\n' >"$work/crlf.scn"
mkdir "$work/dir"
mkfifo "$work/fifo"
for n in 1000 200000 368000; do head -c $n "$module" >"$work/cut$n.so"; done
: >"$work/empty.so"
# goldens that are no picture file; one whose name leaves no room for a file beside it
mkdir "$work/g"
long=$work/g/$(printf 'g%.0s' $(seq 251)).png
$bench render --png "$work/g/panel.png" && cp "$work/g/panel.png" "$long"
for g in "$work/dir" "$work/fifo" /dev/zero; do printf 'frame 2\nexpect png %s\n' "$g" >"$work/g/$(basename "$g").scn"; done
printf 'set 617 124.50\nframe 2\n\nexpect png %s\n' "$long" >"$work/g/long.scn"

# ARGS (eval'd) | status | stderr starts with (after "morvaltine-bench: " if any)
rows=$(
  cat <<ROWS
frame --click 1,2,|2|--click '1,2,': unexpected ''
frame --click 1,2,right,right|2|--click '1,2,right,right': right given twice
frame --click 1,2,hold=3,hold=4|2|--click '1,2,hold=3,hold=4': hold given twice
frame --set 81=0x20000000000001|2|--set 81=0x20000000000001: '0x20000000000001' has no exact 64-bit float
frame --set 81=9007199254740993|2|--set 81=9007199254740993: '9007199254740993' has no exact 64-bit float
frame --set 81=1e999|2|--set 81=1e999: '1e999' is beyond the range of a 64-bit float
frame --set 999=5|2|--set 999=5: unknown variable 999
frame --png ''|2|--png: must not be empty
serve --bind ''|2|--bind: must not be empty
run ''|2|SCENARIO: must not be empty
--module '' info|2|--module: must not be empty
run $work/dir|2|cannot read scenario $work/dir: a directory, not a file
run $work/fifo|2|cannot read scenario $work/fifo: not a regular file (a FIFO)
run /dev/zero|2|cannot read scenario /dev/zero: not a regular file (a device)
run $work/nul.scn|2|$work/nul.scn:2: control byte \\x00 at column
run $work/esc.scn|2|$work/esc.scn:2: control byte \\x1b at column
run $work/png_fails.scn|2|$work/png_fails.scn:2: cannot write $work/missing/x.png: No such file or directory
run $work/unknown_var.scn|2|$work/unknown_var.scn:1: unknown variable 999
run $work/crlf.scn|0|
--module $work/cut1000.so info|2|cannot load module $work/cut1000.so: a segment lies past the end of the file
--module $work/cut200000.so frame|2|cannot load module $work/cut200000.so: a segment lies past the end of the file
--module $work/cut368000.so serve --port 1|2|cannot load module $work/cut368000.so: a segment lies past the end of the file
--module $work/cut200000.so bitmaps $work/out|2|cannot load module $work/cut200000.so: a segment lies past the end of the file
--module $work/empty.so info|2|cannot load module $work/empty.so: not an ELF shared library
--module $work/dir info|2|cannot open module $work/dir: a directory, not a file
--module $work/fifo info|2|cannot open module $work/fifo: not a regular file (a FIFO)
--module /dev/null info|2|cannot open module /dev/null: not a regular file (a device)
run $work/g/dir.scn|2|$work/g/dir.scn:2: cannot read golden picture $work/dir: a directory, not a file
run $work/g/fifo.scn|2|$work/g/fifo.scn:2: cannot read golden picture $work/fifo: not a regular file (a FIFO)
run $work/g/zero.scn|2|$work/g/zero.scn:2: cannot read golden picture /dev/zero: not a regular file (a device)
run $work/g/long.scn|1|$work/g/long.scn:4: expectation failed
run --update $work/g/long.scn|2|$work/g/long.scn:4: cannot write $long: File name too long
bitmaps $module|2|cannot create $module: Not a directory
render --png /dev/null|2|cannot write /dev/null: not a regular file (a device)
frame --png $work/dir|2|cannot write $work/dir: a directory, not a file
ROWS
)
while IFS='|' read -r args status says; do
  err=$(eval "timeout 20 $bench $args" 2>&1 >/dev/null)
  got=$?
  first=${err#morvaltine-bench: }
  if [ "$got" -eq "$status" ] && [ "${first:0:${#says}}" = "$says" ] && ! grep -q $'\e' <<<"$err"; then
    pass "$args → $status"
  else
    fail "$args → $status \"$says\"" "status $got: $(cat -v <<<"$err")"
  fi
done <<<"$rows"

[ ! -e "$work/a" ] || fail "a NUL in a png line wrote $work/a"
[ -c /dev/null ] && [ -d "$work/dir" ] || fail "a picture written over /dev/null or a folder replaced it"

# bitmaps DIR replaces what stands at its names, never writes through a symlink.
mkdir "$work/bm"
: >"$work/victim"
ln -s "$work/victim" "$work/bm/0x1100.bmp"
ln -s "$work/victim" "$work/bm/sheet.png"
if $bench bitmaps "$work/bm" >/dev/null 2>"$work/bm.err" && [ ! -s "$work/victim" ] &&
  [ -f "$work/bm/0x1100.bmp" ] && [ ! -L "$work/bm/0x1100.bmp" ] && [ ! -L "$work/bm/sheet.png" ] &&
  [ -z "$(find "$work/bm" -name '*.new*')" ]; then
  pass "bitmaps replaces symlinks in DIR instead of writing through them"
else
  fail "bitmaps replaces symlinks in DIR instead of writing through them" "$(cat "$work/bm.err"; ls -l "$work/bm" "$work/victim")"
fi

# A golden that declares a huge picture is refused at its line without decoding it.
python3 - "$work/g/huge.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
pixels = zlib.compress(b'\0' * (16384 * 4 + 1) * 64, 9)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16384, 16384, 8, 6, 0, 0, 0))
                              + chunk(b'IDAT', pixels) + chunk(b'IEND', b''))
PY
printf 'frame 2\nexpect png %s\n' "$work/g/huge.png" >"$work/g/huge.scn"
err=$( (ulimit -v 4000000; timeout 20 $bench run "$work/g/huge.scn") 2>&1 >/dev/null)
got=$?
says="morvaltine-bench: $work/g/huge.scn:2: golden picture $work/g/huge.png declares 16384 x 16384 pixels"
[ "$got" -eq 2 ] && [ "${err:0:${#says}}" = "$says" ] && pass "a golden declaring 16384 x 16384 → 2 at its line" ||
  fail "a golden declaring 16384 x 16384 → 2 at its line" "status $got: $err"

# Every picture the bench writes replaces a planted symlink instead of writing through it.
mkdir "$work/links"
: >"$work/links/victim"
for name in render.png frame.png scn.png golden.png golden.png.actual.png golden.png.diff.png; do
  ln -s "$work/links/victim" "$work/links/$name"
done
abs_bench=$PWD/$bench
(cd "$work/links" && $abs_bench render --png render.png && $abs_bench frame --png frame.png >/dev/null &&
  printf 'frame 2\npng scn.png\nexpect png golden.png\n' >u.scn && $abs_bench run --update u.scn 2>/dev/null &&
  printf 'set 617 124.50\nframe 2\nexpect png golden.png\n' >m.scn && ! $abs_bench run m.scn 2>/dev/null)
links=$(find "$work/links" -type l)
if [ ! -s "$work/links/victim" ] && [ -z "$links" ] && [ -z "$(find "$work/links" -name '*.new*')" ] &&
  [ "$(ls "$work/links" | wc -l)" -eq 9 ]; then
  pass "render, frame, png, --update and a mismatch replace symlinks instead of writing through them"
else
  fail "render, frame, png, --update and a mismatch replace symlinks instead of writing through them" "$(ls -l "$work/links")"
fi

# A folder that takes no new file, for a user it denies (root writes anywhere).
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/ro" && cp "$work/g/panel.png" "$work/ro/g.png" && chmod a-w "$work/ro"
  printf 'set 617 124.50\nframe 2\nexpect png %s\n' "$work/ro/g.png" >"$work/ro.scn"
  $bench run "$work/ro.scn" 2>/dev/null
  got=$?
  err=$($bench run --update "$work/ro.scn" 2>&1 >/dev/null)
  got_update=$?
  [ "$got" -eq 1 ] && [ "$got_update" -eq 2 ] && [ "${err:0:$((${#work} + 27))}" = "morvaltine-bench: $work/ro.scn:3:" ] &&
    pass "read-only folder: a mismatch → 1, --update → 2 at its line" ||
    fail "read-only folder: a mismatch → 1, --update → 2 at its line" "status $got, $got_update: $err"
  chmod u+w "$work/ro"
fi

# The Windows bench: an absolute Unix path is a file name, not a /option.
if [ -x "$(command -v wine)" ] && [ -f "$wbench" ] && wine_prefix_ready; then
  printf 'frame 2\nexpect text 2 "118.25"\n' >"$work/w.scn"
  out=$(timeout 120 wine "$wbench" run "$work/w.scn" 2>&1)
  got=$?
  [ "$got" -eq 0 ] && pass "wine: run /absolute/path.scn runs the scenario" ||
    fail "wine: run /absolute/path.scn runs the scenario" "status $got: $out"
  out=$(timeout 120 wine "$wbench" info /json 2>&1 >/dev/null)
  got=$?
  [ "$got" -eq 2 ] && pass "wine: /json is not --json" || fail "wine: /json is not --json" "status $got: $out"
  for args in "run $work/fifo" "--module $work/fifo info"; do
    out=$(timeout 120 wine "$wbench" $args 2>&1 >/dev/null | tr -d '\r')
    got=$?
    [[ "$out" == *"$work/fifo: not a regular file (a FIFO, a socket or a device)" ]] &&
      pass "wine: $args says what the FIFO is" || fail "wine: $args says what the FIFO is" "$out"
  done
else
  fail "wine and $wbench are needed for the Windows rows"
fi
finish
