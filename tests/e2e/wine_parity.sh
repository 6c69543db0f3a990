#!/usr/bin/env bash
# Parity of the two builds: every tests/scenarios/parity_*.scn through the native
# bench with Morvaltine.so and through the Windows bench with the real .gau under
# Wine; text and JSON dumps, the click log and the extracted bitmaps must match.
# The Windows module also under each x87 precision control (--x87), and single
# frames: the ground-speed product, a cut text in a filled buffer, whole sound calls.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
native_bin=${MORVALTINE_NATIVE_BIN:-$root/build/native/bin}
win32_bin=${MORVALTINE_WIN32_BIN:-$root/build/win32/bin}

source tests/e2e/lib/tally.sh
source tests/e2e/lib/wine.sh

for f in "$native_bin/morvaltine-bench" "$native_bin/Morvaltine.so" "$win32_bin/morvaltine-bench.exe" \
         "$win32_bin/Morvaltine.gau"; do
  [ -f "$f" ] || { fail "missing $f (build with: make native win32)"; finish; }
done
command -v wine >/dev/null || { fail "wine is not installed"; finish; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The project's own prefix, made up front, so no scenario pays for it (or prints its chatter).
wine_prefix_ready || { fail "cannot make the Wine prefix $WINEPREFIX"; finish; }

native=("$native_bin/morvaltine-bench" --module "$native_bin/Morvaltine.so")
# The Windows bench takes Windows paths: CLI11 there reads a leading '/' as an option.
wine_module=$(winepath -w "$win32_bin/Morvaltine.gau" 2>/dev/null)
wine_bench=("wine" "$win32_bin/morvaltine-bench.exe" --module "$wine_module")

# Each scenario runs from the scenario folder under a relative name, so the two
# benches print the same file names in their messages. A Wine process costs about
# 0.15 s once the prefix is up, so one per run is cheap enough.
run_pair() { # NAME MODE(text|json)
  local name=$1 mode=$2 args=(run)
  [ "$mode" = json ] && args+=(--json)
  (cd tests/scenarios && "${native[@]}" "${args[@]}" "$name.scn" >"$work/$name.$mode.native.out" \
     2>"$work/$name.$mode.native.err"; echo $? >"$work/$name.$mode.native.rc")
  (cd tests/scenarios && "${wine_bench[@]}" "${args[@]}" "$name.scn" >"$work/$name.$mode.wine.out" \
     2>"$work/$name.$mode.wine.err"; echo $? >"$work/$name.$mode.wine.rc")
  tr -d '\r' <"$work/$name.$mode.wine.out" >"$work/$name.$mode.wine.lf"
  tr -d '\r' <"$work/$name.$mode.wine.err" >"$work/$name.$mode.wine.errlf"
}

scenarios=()
for f in tests/scenarios/parity_*.scn; do scenarios+=("$(basename "$f" .scn)"); done
[ ${#scenarios[@]} -gt 0 ] || { fail "no tests/scenarios/parity_*.scn"; finish; }

for name in "${scenarios[@]}"; do
  for mode in text json; do
    run_pair "$name" "$mode"
    rc_n=$(cat "$work/$name.$mode.native.rc")
    rc_w=$(cat "$work/$name.$mode.wine.rc")
    if [ "$rc_n" != 0 ] || [ "$rc_w" != 0 ]; then
      fail "$name ($mode): exit status native $rc_n, Wine $rc_w" \
        "$(cat "$work/$name.$mode.native.err" "$work/$name.$mode.wine.errlf" | head -20)"
      continue
    fi
    if ! grep -q . "$work/$name.$mode.native.out"; then
      fail "$name ($mode): no dump output"
      continue
    fi
    if cmp -s "$work/$name.$mode.native.out" "$work/$name.$mode.wine.lf"; then
      pass "$name ($mode): stdout byte-equal"
    else
      fail "$name ($mode): stdout differs" \
        "$(diff "$work/$name.$mode.native.out" "$work/$name.$mode.wine.lf" | head -20)"
    fi
    if [ "$mode" = text ]; then
      if cmp -s "$work/$name.$mode.native.err" "$work/$name.$mode.wine.errlf"; then
        pass "$name: click and event log equal"
      else
        fail "$name: click and event log differs" \
          "$(diff "$work/$name.$mode.native.err" "$work/$name.$mode.wine.errlf" | head -20)"
      fi
    fi
  done
done

# The readouts under each x87 precision and rounding the simulator's thread may
# hold: every parity scenario's JSON through the Windows bench with --x87 must be
# what it is without (which the loop above compared with the native bench).
# parity_ties.scn holds inputs that a directed rounding would move.
x87_modes=(24 53 64 53,down 53,up 53,zero 24,down 64,up)
for mode in "${x87_modes[@]}"; do
  differing=""
  for name in "${scenarios[@]}"; do
    (cd tests/scenarios && "${wine_bench[@]}" --x87 "$mode" run --json "$name.scn" 2>/dev/null | tr -d '\r' \
      >"$work/$name.x87-$mode.lf")
    cmp -s "$work/$name.x87-$mode.lf" "$work/$name.json.wine.lf" || differing+=" $name"
  done
  if [ -z "$differing" ]; then
    pass "--x87 $mode: every parity scenario's JSON as without the option"
  else
    first=${differing# }
    first=${first%% *}
    fail "--x87 $mode: JSON differs for:$differing" \
      "$(diff "$work/$first.json.wine.lf" "$work/$first.x87-$mode.lf" | cut -c1-300 | head -6)"
  fi
done

# A sweep under each precision against the same sweep without the option: every
# 16-bit value in one of the eight frequency windows, and a spread of ground speeds,
# headings (to the seven-digit edge and past it), MIN and DME values.
# (in four files: a scenario is at most 1 MiB)
python3 - "$work" <<'SWEEP'
import sys
windows = [23, 617, 24, 872, 870, 871, 27, 873]
for part in range(4):
    lines = []
    for f in range(part * 2048, (part + 1) * 2048):
        lines += [f"set {v} {f * 8 + k}" for k, v in enumerate(windows)]
        lines += [f"set 832 {f * 0.0631!r}", f"set 81 {(f - 4096) * 2441.3!r}", f"set 374 {f * 0.1221 - 1!r}",
                  f"set 31 {f * 0.12207!r}", f"set 35 {f * 0.061!r}", "frame", "dump"]
    open(f"{sys.argv[1]}/sweep{part}.scn", "w").write("\n".join(lines) + "\n")
SWEEP
sweep() {
  local part
  for part in 0 1 2 3; do (cd "$work" && "${wine_bench[@]}" "$@" run "sweep$part.scn" 2>&1 | tr -d '\r'); done
}
sweep >"$work/sweep.wine"
# The same sweep natively: every exact half among these (118.125 and its kin in
# every window) formatted as msvcrt formats it.
for part in 0 1 2 3; do (cd "$work" && "${native[@]}" run "sweep$part.scn" 2>&1); done >"$work/sweep.native"
if [ "$(grep -c string "$work/sweep.native")" -eq $((8192 * 13)) ] && cmp -s "$work/sweep.native" "$work/sweep.wine"; then
  pass "native: 8192 frames of frequencies and readouts as under Wine"
else
  fail "native: the sweep differs from Wine's" "$(diff "$work/sweep.native" "$work/sweep.wine" | head -10)"
fi
for mode in 24 53 53,down 53,up 53,zero; do
  sweep --x87 "$mode" >"$work/sweep.$mode"
  if [ "$(grep -c string "$work/sweep.$mode")" -eq $((8192 * 13)) ] && cmp -s "$work/sweep.wine" "$work/sweep.$mode"; then
    pass "--x87 $mode: 8192 frames of frequencies and readouts as without the option"
  else
    fail "--x87 $mode: the sweep differs" "$(diff "$work/sweep.wine" "$work/sweep.$mode" | head -10)"
  fi
done

# One frame's JSON, picked apart: json_of FILE PYTHON-EXPRESSION over j.
json_of() { python3 -c 'import json, sys; j = json.load(open(sys.argv[1])); print(json.dumps(eval(sys.argv[2])))' "$@"; }
frame_check() { # WHAT EXPRESSION EXPECTED BENCH-ARGS...
  local what=$1 expr=$2 want=$3 got
  shift 3
  "$@" >"$work/frame.json" 2>"$work/frame.err"
  got=$(tr -d '\r' <"$work/frame.json" >"$work/frame.lf" && json_of "$work/frame.lf" "$expr" 2>&1)
  if [ "$got" = "$want" ]; then
    pass "$what"
  else
    fail "$what" "expected $want"$'\n'"got      $got"$'\n'"$(tr -d '\r' <"$work/frame.err" | head -5)"
  fi
}

# A ground speed whose product rounds differently at 64-bit precision than once to
# a double: the module's product is a double whatever the control word says.
gs='j["elements"][11]["value"]'
gs_set=(frame --set 832=1.0004639625549316 --json)
frame_check "native: gs_text value of 1.0004639625549316 m/s" "$gs" 1.944701910018921 "${native[@]}" "${gs_set[@]}"
frame_check "Wine: gs_text value of 1.0004639625549316 m/s" "$gs" 1.944701910018921 "${wine_bench[@]}" "${gs_set[@]}"
for mode in 24 53 64 53,down 53,up 53,zero; do
  frame_check "Wine --x87 $mode: gs_text value of 1.0004639625549316 m/s" "$gs" 1.944701910018921 \
    "${wine_bench[@]}" --x87 "$mode" "${gs_set[@]}"
done
# A host rounding down or up, one frame each: what the scenario's last frame checks,
# as a table of its own (element, value, text to nearest).
directed=(
  '11 832=0.2572280988097191 001'
  '12 81=9999999.4 9999999'
  '14 374=0.49999999 001'
  '13 31=2.4999999 003'
)
for mode in 53,down 53,up 53,zero; do
  for row in "${directed[@]}"; do
    read -r index set want <<<"$row"
    frame_check "Wine --x87 $mode: element $((index + 1)) shows \"$want\" for $set" \
      "j[\"elements\"][$index][\"text\"]" "\"$want\"" "${wine_bench[@]}" --x87 "$mode" frame --set "$set" --json
  done
done
# The control word of calls into the module, precision and rounding bits (0xF00):
# without the option 53 bits to nearest (0x200), as a simulator built by Microsoft's
# compiler keeps it, not MinGW's 64 bits (0x300).
word='int(j["x87_control_word"], 16) & 0xF00'
frame_check "Wine: without --x87 the module runs at 53 bits, to nearest" "$word" 512 "${wine_bench[@]}" info --json
frame_check "Wine: --x87 24,up is 24 bits rounding up" "$word" 2048 "${wine_bench[@]}" --x87 24,up info --json
frame_check "Wine: --x87 64,zero is 64 bits rounding to zero" "$word" 3840 "${wine_bench[@]}" --x87 64,zero info --json
frame_check "native: no x87 control word to report" '"x87_control_word" in j' false "${native[@]}" info --json
for bad in 32 53,sideways 53, ,down; do
  if "${wine_bench[@]}" --x87 "$bad" frame >/dev/null 2>"$work/x87.err"; then
    fail "Wine: --x87 $bad is refused" "it ran"
  elif tr -d '\r' <"$work/x87.err" | grep -q "PRECISION\[,ROUNDING\]"; then
    pass "Wine: --x87 $bad is refused with the option's form"
  else
    fail "Wine: --x87 $bad is refused with the option's form" "$(cat "$work/x87.err")"
  fi
done
if "${native[@]}" --x87 53 frame >/dev/null 2>"$work/x87.err"; then
  fail "native: --x87 is refused" "it ran"
elif grep -q "for the Windows bench" "$work/x87.err"; then
  pass "native: --x87 is refused (its module computes in SSE2)"
else
  fail "native: --x87 is refused with its reason" "$(cat "$work/x87.err")"
fi

# The Windows bench fills each text buffer with non-zero bytes before every call and
# stops on a text without its terminator: the cut frequency text ends inside it.
for bench in native wine; do
  if [ $bench = native ]; then args=("${native[@]}"); else args=("${wine_bench[@]}"); fi
  frame_check "$bench: digits 15 15 15 15 show \"11515.1\", terminated in the host's buffer" \
    '[j["elements"][i]["text"] for i in (1, 2)]' '["11515.1", "11515.1"]' \
    "${args[@]}" frame --set 23=0xFFFF --set 617=0xFFFF --json
  frame_check "$bench: two presses of ON/OFF are two whole PlaySoundA calls" 'j["sound_calls"]' \
    '[{"file": "sound\\click2.wav", "module": 0, "flags": 131073}, {"file": "sound\\click2.wav", "module": 0, "flags": 131073}]' \
    "${args[@]}" frame --click 358,339 --click 358,339 --json
  frame_check "$bench: info gives every text buffer 8 bytes" \
    '[j["text_capacity"]] + sorted({e["capacity"] for e in j["elements"] if e["kind"] == "string"})' '[8, 8]' \
    "${args[@]}" info --json
done

# The bitmaps as each module hands them to its host: the native table and the
# Windows resources must be the same files.
mkdir -p "$work/bitmaps"
(cd "$work/bitmaps" && "${native[@]}" bitmaps native >native.out 2>native.err) || fail "native bitmaps command"
(cd "$work/bitmaps" && "${wine_bench[@]}" bitmaps wine >wine.out 2>wine.err) || fail "Wine bitmaps command"
if [ "$(head -1 "$work/bitmaps/native.out")" = "$(head -1 "$work/bitmaps/wine.out" | tr -d '\r' | sed 's/ wine$/ native/')" ]; then
  pass "bitmaps: both benches report the same count"
else
  fail "bitmaps: reports differ" "$(head -1 "$work/bitmaps/native.out"; head -1 "$work/bitmaps/wine.out")"
fi
n_bmps=$(cd "$work/bitmaps/native" 2>/dev/null && ls *.bmp 2>/dev/null | sort)
w_bmps=$(cd "$work/bitmaps/wine" 2>/dev/null && ls *.bmp 2>/dev/null | sort)
if [ -n "$n_bmps" ] && [ "$n_bmps" = "$w_bmps" ] && [ "$(echo "$n_bmps" | wc -l)" -eq 18 ]; then
  pass "bitmaps: the same 18 file names"
else
  fail "bitmaps: file names differ or not 18" "native: $(echo $n_bmps)"$'\n'"Wine: $(echo $w_bmps)"
fi
differing=""
for b in $n_bmps; do cmp -s "$work/bitmaps/native/$b" "$work/bitmaps/wine/$b" || differing+=" $b"; done
if [ -z "$differing" ] && [ -n "$n_bmps" ]; then
  pass "bitmaps: every .bmp byte-identical"
else
  fail "bitmaps: files differ:$differing"
fi

finish
