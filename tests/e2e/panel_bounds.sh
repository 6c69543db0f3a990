#!/usr/bin/env bash
# The panel command where a file names what it should not reach: a panel folder,
# an alias, a bitmap or a gauge that leaves the simulator's folder (an error at its
# line, never followed, never edited through), an edit that would leave a file the
# reader refuses (refused, nothing written), and a name of megabytes (quoted short).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench
source tests/e2e/lib/tally.sh
[ -x "$bench" ] || { fail "$bench is built (make native)"; finish; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
air="$work/SIM/Aircraft"
mkdir -p "$air/Twin/IFR" "$air/Victim/panel" "$air/Twin/panel" "$work/Outside/panel" "$work/SIM/Gauges"
head='[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=640,480\r\n'
printf "$head"'guage00=Morvaltine!Morvaltine, 0, 0\r\n' >"$air/Victim/panel/panel.cfg"
cp "$air/Victim/panel/panel.cfg" "$work/victim.orig"
printf '%s\r\n' '[fltsim.0]' 'title=Twin' 'panel=IFR/../../Victim/panel' >"$air/Twin/aircraft.cfg"

expect_status() { # NAME WANT ARGS...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -eq "$want" ]; then pass "$name"; else fail "$name" "status $got, wanted $want: $(head -3 "$work/err") $(head -3 "$work/out")"; fi
}

expect_status "a panel= climbing out of the aircraft's folder: --fix writes nothing" 1 \
  "$bench" panel "$air/Twin" --variant Twin --fix
grep -q "panel=panel.IFR/../../Victim/panel is not followed: it climbs out of the aircraft's folder.*\[path-outside\]" "$work/out" &&
  cmp -s "$work/victim.orig" "$air/Victim/panel/panel.cfg" && [ ! -e "$air/Victim/panel/panel.cfg.orig" ] &&
  pass "the variant refused at its line, the other aircraft's file as it was" ||
  fail "the variant refused at its line, the other aircraft's file as it was" "$(cat "$work/out" "$work/err")"
"$bench" panel "$air/Twin" --json >"$work/out" 2>"$work/err"
python3 - "$work/out" <<'PY' && pass "--json: the refused variant with its code and line" || fail "--json: the refused variant with its code and line" "$(head -c 300 "$work/out")"
import json, sys
p = json.load(open(sys.argv[1]))["panels"][0]
assert p["code"] == "path-outside" and p["line"] >= 1 and "climbs out of the aircraft's folder" in p["error"], p
PY

# an alias, a bitmap, a gauge and a link that lead out of the simulator's folder
printf "$head" >"$work/Outside/panel/panel.cfg"
printf 'secret' >"$work/secret.bmp"
ln -s "$work/secret.bmp" "$air/Twin/panel/link.bmp"
printf '%s\r\n' '[fltsim]' 'alias=..\..\Outside\panel' >"$air/Twin/panel/panel.cfg"
expect_status "an alias climbing out is an error" 1 "$bench" panel "$air/Twin/panel/panel.cfg"
grep -q "panel.cfg:2: error: \[fltsim\] alias=..\\\\..\\\\Outside\\\\panel is not followed: it climbs out .*\[path-outside\]" "$work/out" &&
  pass "the alias refused at its line" || fail "the alias refused at its line" "$(cat "$work/out")"
printf "$head"'file=link.bmp\r\ngauge00=..\\..\\..\\..\\Outside\\Evil!G, 0, 0, 10, 10\r\n[Window01]\r\nfile=C:\\Windows\\x.bmp\r\n' \
  >"$air/Twin/panel/panel.cfg"
sed -i 's/Window00=Main\r/Window00=Main\r\nWindow01=Other\r/' "$air/Twin/panel/panel.cfg"
"$bench" panel "$air/Twin/panel/panel.cfg" --json >"$work/out" 2>"$work/err"
python3 - "$work/out" <<'PY' && pass "a link, a gauge and a drive out of the folder: errors at their lines" || fail "a link, a gauge and a drive out of the folder: errors at their lines" "$(head -c 600 "$work/out")"
import json, sys
j = json.load(open(sys.argv[1]))
out = {d["line"]: d for d in j["diagnostics"] if d["code"] == "path-outside"}
assert sorted(out) == [6, 7, 9], j["diagnostics"]
assert "link" in out[6]["message"] and "climbs out" in out[7]["message"] and "drive" in out[9]["message"], out
assert len(j["diagnostics"]) == 3, "one diagnostic for each name refused, no other: %s" % j["diagnostics"]
assert all(d["severity"] == "error" for d in out.values())
assert j["windows"][0]["background"] is None
PY

# --place that would push the file past what the reader reads
cfg="$air/Twin/panel/panel.cfg"
printf "$head" >"$cfg"
python3 -c "import sys; f=open(sys.argv[1],'ab'); n=(1<<20)-4-f.tell(); f.write(b';'*(n-2)+b'\r\n')" "$cfg"
[ "$(stat -c %s "$cfg")" -eq $(((1 << 20) - 4)) ] || fail "the fixture is 4 bytes under 1 MiB"
cp "$cfg" "$work/big.orig"
expect_status "--place past 1 MiB is refused" 1 "$bench" panel "$cfg" --place 0,10,10
grep -q "error: the edited file would be .* bytes, past the 1 MiB the reader reads of a panel.cfg; nothing written \[place-refused\]" "$work/out" &&
  cmp -s "$work/big.orig" "$cfg" && [ ! -e "$cfg.orig" ] && pass "nothing written, said with its code" ||
  fail "nothing written, said with its code" "$(head -c 300 "$work/out")"
"$bench" panel "$cfg" --place 0,10,10 --json >"$work/out" 2>"$work/err"
python3 -c "import json,sys; j=json.load(open(sys.argv[1])); assert j['code']=='place-refused' and 'nothing written' in j['error'], j" "$work/out" &&
  pass "--json: the refusal with its code" || fail "--json: the refusal with its code" "$(head -c 300 "$work/out")"

# a name of megabytes is quoted short: the output grows no faster than the file
python3 -c "
import sys
open(sys.argv[1], 'wb').write(b'[Window Titles]\r\nWindow00=A\r\n[Window00]\r\nsize_mm=9,9\r\nfile=' + b'n' * 900000 + b'.bmp\r\n')" "$cfg"
"$bench" panel "$cfg" >"$work/out" 2>"$work/err"
size=$(stat -c %s "$work/out")
[ "$size" -lt 20000 ] && grep -q "bytes)" "$work/out" && pass "a 900 KB name is quoted short ($size bytes out)" ||
  fail "a 900 KB name is quoted short" "$size bytes: $(head -c 300 "$work/out")"
finish
