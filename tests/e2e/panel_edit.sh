#!/usr/bin/env bash
# The line edits as a panel builder runs them: --move, --remove, --add-window and
# --window-key with --dry-run, written with the original kept, refused with a reason and the
# file untouched, and options that do not go together.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Aircraft/A/panel"
cfg="$work/Aircraft/A/panel/panel.cfg"
original=$'[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\ngauge00=Other!A, 0, 0, 50, 50\r\ngauge03=Other!B,  60, 0, 50, 50 // the clock\r\n\r\n[Views]\r\n'
reset() { printf '%s' "$original" >"$cfg"; printf '%s' "$original" >"$work/original"; rm -f "$cfg.orig"; }
same() { printf '%s' "$2" | cmp -s "$1" -; } # FILE TEXT

run() { # WANT ARGS...: the status, output in out and err
  local want=$1
  shift
  "$bench" panel "$cfg" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq "$want" ]
}
unchanged() { cmp -s "$cfg" "$work/original" && [ ! -e "$cfg.orig" ]; }

reset
if run 0 --move gauge03@0,120,40 --dry-run && grep -qxF -- '-gauge03=Other!B,  60, 0, 50, 50 // the clock\r' "$work/out" &&
   grep -qxF -- '+gauge03=Other!B,  120, 40, 50, 50 // the clock\r' "$work/out" && unchanged; then
  pass "--move --dry-run shows the one line changed and writes nothing"
else fail "--move --dry-run shows the one line changed and writes nothing" "status $status: $(head -8 "$work/out") $(cat "$work/err")"; fi

reset
if run 0 --move gauge03@0,120,40,100 && grep -qxF "$cfg:7: moved to gauge03=Other!B,  120, 40, 100, 100 // the clock" "$work/out" &&
   same "$cfg.orig" "$original" && same "$cfg" "${original/60, 0, 50, 50/120, 40, 100, 100}"; then
  pass "--move writes the line's new numbers, a width alone in its shape, the original kept"
else fail "--move writes the line's new numbers, a width alone in its shape, the original kept" "status $status: $(tail -4 "$work/out") $(cat "$work/err")"; fi

reset
if run 0 --remove gauge00@0 --json && python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); assert j["edit"]["line"]==6, j["edit"]; assert len(j["windows"][0]["gauges"])==1' "$work/out" &&
   same "$cfg" "${original/gauge00=Other!A, 0, 0, 50, 50$'\r\n'/}"; then
  pass "--remove takes the line with its ending; --json says where"
else fail "--remove takes the line with its ending; --json says where" "status $status: $(head -c 300 "$work/out") $(cat "$work/err")"; fi

reset
if run 0 --add-window "Radio stack,300,200" --with-gauge && grep -qxF "$cfg:10: added [Window01]" "$work/out" &&
   grep -qF $'Window01=Radio stack\r' "$cfg" && grep -qF $'gauge00=Morvaltine!Morvaltine, 0, 0, 228, 200\r' "$cfg" &&
   grep -qF 'Window01 "Radio stack" (line 10): 300 x 200' "$work/out"; then
  pass "--add-window titles and adds a window, the gauge in it at the largest of its shape that fits"
else fail "--add-window titles and adds a window, the gauge in it at the largest of its shape that fits" "status $status: $(cat "$work/out" "$work/err")"; fi

# a window's key: changed on its line, or added after the section's last key
reset
if run 0 --window-key 0,size_mm=800,600 && grep -qxF "$cfg:5: set size_mm=800,600" "$work/out" &&
   same "$cfg" "${original/size_mm=1024,768/size_mm=800,600}"; then
  pass "--window-key changes a window's key on its line"
else fail "--window-key changes a window's key on its line" "status $status: $(tail -3 "$work/out") $(cat "$work/err")"; fi
reset
if run 0 --window-key 0,window_pos=0.1,0.4 && grep -qxF "$cfg:8: added window_pos=0.1,0.4" "$work/out" &&
   same "$cfg" "${original/the clock$'\r\n'/the clock$'\r\n'window_pos=0.1,0.4$'\r\n'}"; then
  pass "--window-key adds a key after the window section's last key"
else fail "--window-key adds a key after the window section's last key" "status $status: $(tail -3 "$work/out") $(cat "$work/err")"; fi

# refused: the reason, status 1, nothing written
reset
if run 1 --remove gauge09@0 && grep -qxF "$cfg: error: Window00 has no gauge09 line; nothing written" "$work/out" && unchanged; then
  pass "a key the window has not: said, nothing written"
else fail "a key the window has not: said, nothing written" "status $status: $(cat "$work/out" "$work/err")"; fi
for args in "0,visible=2|visible takes 0 or 1" "0,file=a.bmp|is not a window key the bench edits" "3,visible=1|Window03 has no [Window03] section" \
            "63,visible=1|Window63 has no [Window63] section"; do
  IFS='|' read -r arg says <<<"$args"
  reset
  if run 1 --window-key "$arg" && grep -qF "$says" "$work/out" && unchanged; then
    pass "--window-key $arg: refused, nothing written"
  else fail "--window-key $arg: refused, nothing written" "status $status: $(cat "$work/out" "$work/err")"; fi
done
original=$'[Window Titles]\r\nWindow00=A\r\nWindow02=C\r\n[Window00]\r\nsize_mm=5,5\r\n'
reset
if run 1 --add-window New && grep -qF "has no Window01 but has Window02" "$work/out" && unchanged; then
  pass "a window after a gap in [Window Titles] is refused"
else fail "a window after a gap in [Window Titles] is refused" "status $status: $(cat "$work/out" "$work/err")"; fi

# options checked before anything is read: status 2
original=$'[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\ngauge03=Other!B, 1, 2\r\n'
reset
for args in "--move gauge03@0,1" "--move gauge03@0,1,2 --remove gauge00@0" "--move gauge03@0,1,2 --place 0,1,2" \
            "--with-gauge" "--remove gauge03" "--add-window ,30,20" "--move gauge03@0,1,2 --screen" \
            "--window-key 0" "--window-key x,visible=1" "--window-key 64,visible=1" "--window-key 0,=1" \
            "--window-key 0,visible=1 --remove gauge03@0"; do
  # shellcheck disable=SC2086
  if run 2 $args && unchanged; then pass "refused before reading: $args"; else fail "refused before reading: $args" "status $status: $(cat "$work/err")"; fi
done
finish
