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
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winedbg.exe=d # no crash debugger: a fault ends the process

source tests/e2e/lib/tally.sh

for f in "$native_bin/morvaltine-bench" "$native_bin/Morvaltine.so" "$win32_bin/morvaltine-bench.exe" \
         "$win32_bin/Morvaltine.gau"; do
  [ -f "$f" ] || { fail "missing $f (build with: make native win32)"; finish; }
done
command -v wine >/dev/null || { fail "wine is not installed"; finish; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One prefix initialisation up front, so no scenario pays for it (or prints its chatter).
wineboot --init >/dev/null 2>&1
wineserver -w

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

# The exact halves the two C runtimes break differently (glibc to even, msvcrt away
# from zero): "ELEMENT NATIVE WINE" for the text dump of parity_ties.scn.
known_ties=(
  '2 "118.12" "118.13"'
  '13 "002" "003"'
  '14 "002" "003"'
  '16 "000" "001"'
)
# The same scenario's non-ties, which must agree: MIN at 1.5 and every other window.
tie_controls=('15 "002"')

text_of() { # FILE ELEMENT -> the quoted text of that element's line
  awk -v e="$2" '$1 == e && $2 == "string" { print $NF; exit }' "$1"
}

check_ties() { # the text dumps of parity_ties
  local n=$work/parity_ties.text.native.out w=$work/parity_ties.text.wine.lf
  local pattern="" entry e want_n want_w got_n got_w
  for entry in "${known_ties[@]}"; do
    read -r e want_n want_w <<<"$entry"
    got_n=$(text_of "$n" "$e")
    got_w=$(text_of "$w" "$e")
    if [ "$got_n" = "$want_n" ] && [ "$got_w" = "$want_w" ]; then
      pass "parity_ties: element $e is $want_n natively (glibc) and $want_w under Wine (msvcrt)"
    else
      fail "parity_ties: element $e" "expected native $want_n, Wine $want_w; got native $got_n, Wine $got_w"
    fi
    pattern+="^ *$e  |"
  done
  for entry in "${tie_controls[@]}"; do
    read -r e want_n <<<"$entry"
    got_n=$(text_of "$n" "$e")
    got_w=$(text_of "$w" "$e")
    if [ "$got_n" = "$want_n" ] && [ "$got_w" = "$want_n" ]; then
      pass "parity_ties: element $e is $want_n on both"
    else
      fail "parity_ties: element $e" "expected $want_n on both; got native $got_n, Wine $got_w"
    fi
  done
  pattern=${pattern%|}
  local rest
  rest=$(diff <(grep -Ev "$pattern" "$n") <(grep -Ev "$pattern" "$w"))
  if [ -z "$rest" ]; then
    pass "parity_ties: every other line is equal"
  else
    fail "parity_ties: lines outside the known ties differ" "$rest"
  fi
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
    if [ "$name" = parity_ties ]; then
      [ "$mode" = text ] && check_ties
      if [ "$mode" = json ]; then
        if cmp -s "$work/$name.$mode.native.out" "$work/$name.$mode.wine.lf"; then
          fail "parity_ties (json): the known ties no longer differ; update the list in this script"
        else
          pass "parity_ties (json): differs, as the text dump does"
        fi
      fi
    elif cmp -s "$work/$name.$mode.native.out" "$work/$name.$mode.wine.lf"; then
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

# The readouts under each x87 precision control the simulator's thread may hold:
# every parity scenario's JSON through the Windows bench with --x87 must be what it
# is without (which the loop above compared with the native bench).
for bits in 24 53 64; do
  differing=""
  for name in "${scenarios[@]}"; do
    (cd tests/scenarios && "${wine_bench[@]}" --x87 "$bits" run --json "$name.scn" 2>/dev/null | tr -d '\r' \
      >"$work/$name.x87-$bits.lf")
    cmp -s "$work/$name.x87-$bits.lf" "$work/$name.json.wine.lf" || differing+=" $name"
  done
  if [ -z "$differing" ]; then
    pass "--x87 $bits: every parity scenario's JSON as without the option"
  else
    first=${differing# }
    first=${first%% *}
    fail "--x87 $bits: JSON differs for:$differing" \
      "$(diff "$work/$first.json.wine.lf" "$work/$first.x87-$bits.lf" | cut -c1-300 | head -6)"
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
for bits in 24 53; do
  sweep --x87 "$bits" >"$work/sweep.$bits"
  if [ "$(grep -c string "$work/sweep.$bits")" -eq $((8192 * 13)) ] && cmp -s "$work/sweep.wine" "$work/sweep.$bits"; then
    pass "--x87 $bits: 8192 frames of frequencies and readouts as without the option"
  else
    fail "--x87 $bits: the sweep differs" "$(diff "$work/sweep.wine" "$work/sweep.$bits" | head -10)"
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
for bits in 24 53 64; do
  frame_check "Wine --x87 $bits: gs_text value of 1.0004639625549316 m/s" "$gs" 1.944701910018921 \
    "${wine_bench[@]}" --x87 "$bits" "${gs_set[@]}"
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
