#!/usr/bin/env bash
# An aircraft folder as a panel builder hands it over: aircraft.cfg's entries and
# their panel folders (one section each, with its titles; --variant picks one), a
# panel folder that is an alias of another aircraft's (checked as that one; --place
# and --fix refused, naming the file that would change), and [Strings] names on
# gauge lines.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench
source tests/e2e/lib/tally.sh
[ -x "$bench" ] || { fail "$bench is built (make native)"; finish; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
air="$work/SIM/Aircraft"
mkdir -p "$air/Twin/panel" "$air/Twin/PANEL.IFR" "$air/Twin/panel.Shared" "$air/Shared/panel" "$work/SIM/Gauges"
printf '%s\r\n' '[fltsim.0]' 'title=Twin VFR' 'panel=' '[fltsim.1]' 'title=Twin IFR' 'panel=IFR' \
  '[fltsim.2]' 'title=Twin IFR floats' 'panel=ifr' '[fltsim.3]' 'title=Twin shared' 'panel=Shared' >"$air/Twin/Aircraft.cfg"
printf '%s\r\n' '[Strings]' '"radio"=Morvaltine!Morvaltine' '[Window Titles]' 'Window00=Main' '[Window00]' \
  'size_mm=1024,768' 'gauge00=%radio%, 100, 100' 'gauge01=%clock%, 20, 20' 'guage02=Morvaltine!Morvaltine, 500, 300' \
  >"$air/Twin/panel/panel.cfg"
printf '%s\r\n' '[Window Titles]' 'Window00=Main' '[Window00]' 'size_mm=800,600' \
  'gauge00=Morvaltine!Morvaltine, 0, 0' >"$air/Twin/PANEL.IFR/panel.cfg"
printf '%s\r\n' '// this aircraft shares the panel of another' '[fltsim]' 'alias=shared\panel' >"$air/Twin/panel.Shared/panel.cfg"
printf '%s\r\n' '[Window Titles]' 'Window00=Shared main' '[Window00]' 'size_mm=640,480' \
  'gauge00=Morvaltine!Morvaltine, 0, 0, 320, 280' >"$air/Shared/panel/panel.cfg"
cp "$air/Shared/panel/panel.cfg" "$work/shared.orig"

expect_status() { # NAME WANT ARGS...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -eq "$want" ]; then pass "$name"; else fail "$name" "status $got, wanted $want: $(head -3 "$work/err")"; fi
}

expect_status "an aircraft folder with an error in one panel: status 1" 1 "$bench" panel "$air/Twin"
if grep -qx '== panel ("Twin VFR")' "$work/out" && grep -qx '== panel.IFR ("Twin IFR", "Twin IFR floats")' "$work/out" &&
   grep -qx '== panel.Shared ("Twin shared")' "$work/out" &&
   grep -q "panel.Shared/panel.cfg:3: note: \[fltsim\] alias=shared\\\\panel: the simulator shows the panel of .*Shared/panel/panel.cfg instead" "$work/out" &&
   grep -q "Twin/panel/panel.cfg:8: warning: gauge01: %clock% is not defined in \[Strings\], so this gauge is probably never loaded \[string-unknown\]" "$work/out" &&
   grep -q "Twin/panel/panel.cfg:9: error: guage02 is not a key" "$work/out"; then
  pass "one section per panel folder with its titles, the alias said, an unknown %name% a warning at its line"
else fail "one section per panel folder with its titles, the alias said, an unknown %name% a warning at its line" "$(cat "$work/out")"; fi

"$bench" panel "$air/Twin" --json >"$work/out" 2>"$work/err"
if python3 - "$work/out" "$air" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
air = sys.argv[2]
assert j["aircraft"] == air + "/Twin", j["aircraft"]
p = j["panels"]
assert [x["folder"] for x in p] == ["panel", "panel.IFR", "panel.Shared"], [x["folder"] for x in p]
assert p[1]["titles"] == ["Twin IFR", "Twin IFR floats"], p[1]["titles"]
g = p[0]["windows"][0]["gauges"][0]
assert (g["file"], g["gauge"], g["runs"]) == ("Morvaltine", "Morvaltine", True), g
assert any(d["code"] == "string-unknown" and d["line"] == 8 for d in p[0]["diagnostics"]), p[0]["diagnostics"]
assert "alias" not in p[0]
a = p[2]
assert a["alias"] == {"line": 3, "target": air + "/Shared/panel/panel.cfg"}, a.get("alias")
assert a["file"] == air + "/Shared/panel/panel.cfg" and a["windows"][0]["title"] == "Shared main", a
PY
then pass "--json: the aircraft, each panel folder with its titles and its document, the alias with its target"
else fail "--json: the aircraft, each panel folder with its titles and its document, the alias with its target" "$(head -c 600 "$work/out")"; fi

"$bench" panel "$air/Twin/panel.Shared/panel.cfg" --json --click 5,5 >"$work/out" 2>"$work/err"
if python3 - "$work/out" "$air" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
keys = list(j)
assert keys[0] == "alias" and keys[-1] == "clicks", keys
assert j["alias"] == {"line": 3, "target": sys.argv[2] + "/Shared/panel/panel.cfg"}, j["alias"]
assert j["windows"][0]["title"] == "Shared main" and len(j["clicks"]) == 1, j["clicks"]
PY
then pass "--json of a panel.cfg that is an alias: the alias first, the clicks last"
else fail "--json of a panel.cfg that is an alias: the alias first, the clicks last" "$(head -c 600 "$work/out")"; fi

expect_status "--variant picks one panel folder by its panel= value" 0 "$bench" panel "$air/Twin" --variant ifr --json
python3 -c 'import json,sys; p=json.load(open(sys.argv[1]))["panels"]; assert [x["folder"] for x in p]==["panel.IFR"]' "$work/out" &&
  pass "--variant: that folder alone" || fail "--variant: that folder alone" "$(head -c 300 "$work/out")"
expect_status "--variant of no folder or title is refused" 2 "$bench" panel "$air/Twin" --variant Seaplane
grep -q "names no such panel folder or title (it names panel, panel.IFR, panel.Shared)" "$work/err" &&
  pass "the refusal lists the panel folders" || fail "the refusal lists the panel folders" "$(cat "$work/err")"
expect_status "--png of an aircraft of three panels wants --variant" 2 "$bench" panel "$air/Twin" --png "$work/x.png"
expect_status "--png of one variant" 0 "$bench" panel "$air/Twin" --variant "Twin shared" --png "$work/shared.png"
[ -s "$work/shared.png" ] && pass "the alias's target drawn" || fail "the alias's target drawn"

expect_status "--place on an alias is refused" 2 "$bench" panel "$air/Twin/panel.Shared/panel.cfg" --place 0,10,10
grep -q "alias=shared\\\\panel: this aircraft shows the panel of .*Shared/panel/panel.cfg; --place would have to change that file" "$work/err" &&
  cmp -s "$work/shared.orig" "$air/Shared/panel/panel.cfg" && pass "the refusal names the shared file, which stays as it was" ||
  fail "the refusal names the shared file, which stays as it was" "$(cat "$work/err")"
expect_status "--fix on an alias is refused" 2 "$bench" panel "$air/Twin/panel.Shared/panel.cfg" --fix
expect_status "--place on the shared file given directly" 0 "$bench" panel "$air/Shared/panel/panel.cfg" --place 0,10,10 --dry-run
printf '%s\r\n' '[fltsim]' 'alias=Nowhere\panel' >"$work/lost.cfg"
mkdir -p "$air/Lost/panel" && cp "$work/lost.cfg" "$air/Lost/panel/panel.cfg"
expect_status "an alias to no panel folder is an error" 1 "$bench" panel "$air/Lost/panel/panel.cfg"
grep -q ":2: error: \[fltsim\] alias=Nowhere\\\\panel: no panel folder .* \[alias-missing\]" "$work/out" &&
  pass "the missing alias said at its line" || fail "the missing alias said at its line" "$(cat "$work/out")"
finish
