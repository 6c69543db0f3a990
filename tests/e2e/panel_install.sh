#!/usr/bin/env bash
# The panel command's writes as a panel builder meets them: --fix on a clean file,
# a panel.cfg behind a link, another program's lock, and --install putting
# Morvaltine.gau into the simulator's Gauges folder (alone, with --place, over a
# module that differs, refused and undone). Native bench, with the Windows module
# it installs from build/win32/bin.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=${MORVALTINE_NATIVE_BIN:-build/native/bin}/morvaltine-bench
gau=${MORVALTINE_WIN32_BIN:-build/win32/bin}/Morvaltine.gau

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

panel_text='[Window Titles]\r\nWindow00=Main\r\nWindow01=Radios\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\n\r\n[Window01]\r\nsize_mm=418,366\r\n'
# SIM/Aircraft/NAME/panel/panel.cfg with the SIM's Gauges folder
new_sim() { # DIR
  mkdir -p "$1/Gauges" "$1/Aircraft/Plane/panel"
  printf "$panel_text" >"$1/Aircraft/Plane/panel/panel.cfg"
}

run() { # NAME WANT ARGS...: the bench's status
  local name=$1 want=$2
  shift 2
  "$bench" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -eq "$want" ]; then pass "$name: status $want"; else fail "$name: status $got, wanted $want" "$(head -3 "$work/err" "$work/out")"; fi
}
says() { # NAME FILE TEXT: the file holds the text
  grep -qF -- "$3" "$2" && pass "$1" || fail "$1" "wanted: $3"$'\n'"got: $(head -5 "$2")"
}
only() { # NAME DIR NAMES...: the folder holds exactly these
  local name=$1 dir=$2
  shift 2
  local got want
  got=$(ls -A "$dir" | sort | tr '\n' ' ')
  want=$( [ $# -eq 0 ] || printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$got" = "$want" ] && pass "$name" || fail "$name" "holds: $got; wanted: $want"
}

# --fix with nothing to fix on a file without errors: nothing written, and nothing wrong
printf "$panel_text" >"$work/clean.cfg"
run "--fix on a clean file" 0 panel "$work/clean.cfg" --fix
says "--fix on a clean file says so" "$work/out" "no fix-it to apply; nothing written"
[ ! -e "$work/clean.cfg.orig" ] && pass "--fix on a clean file keeps no copy" || fail "--fix on a clean file keeps no copy"

# a panel.cfg that is a symbolic link to another aircraft's: refused naming that one, unless --force
new_sim "$work/L"
mkdir -p "$work/L/Aircraft/Other/panel"
mv "$work/L/Aircraft/Plane/panel/panel.cfg" "$work/L/Aircraft/Other/panel/panel.cfg"
ln -s ../../Other/panel/panel.cfg "$work/L/Aircraft/Plane/panel/panel.cfg"
link=$work/L/Aircraft/Plane/panel/panel.cfg
target=$(realpath "$work/L/Aircraft/Other/panel/panel.cfg")
run "--place on a symbolic link" 2 panel "$link" --place 1,0,0
says "the link's refusal names the file it points to" "$work/err" "is a symbolic link to $target: edit that one"
[ -L "$link" ] && cmp -s "$target" <(printf "$panel_text") && pass "the link and its file are as they were" ||
  fail "the link and its file are as they were"
run "--place --force on a symbolic link" 0 panel "$link" --place 1,0,0 --force
[ ! -L "$link" ] && grep -q "^gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366" "$link" && cmp -s "$target" <(printf "$panel_text") &&
  pass "--force gives the name a file of its own; the other is as it was" || fail "--force on a link"

# another program holding a POSIX lock (lockf), which flock does not see: refused, named
new_sim "$work/K"
locked=$work/K/Aircraft/Plane/panel/panel.cfg
python3 - "$locked" "$work/locked" <<'EOF' &
import fcntl, os, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while True:
    time.sleep(60)
EOF
holder=$!
while [ ! -e "$work/locked" ] && kill -0 "$holder" 2>/dev/null; do sleep 0.05; done
run "--place while another program holds a lockf lock" 2 panel "$locked" --place 1,0,0
says "the lock's holder is named" "$work/err" "is being written by another program (python3, process $holder, which holds the file's lock); nothing written"
only "nothing written beside the locked file" "$work/K/Aircraft/Plane/panel" panel.cfg
kill "$holder" && wait "$holder" 2>/dev/null
holder=

# --install
if [ ! -f "$gau" ]; then
  echo "skip --install (no $gau: make gau)"
  finish
fi
new_sim "$work/S"
cfg=$work/S/Aircraft/Plane/panel/panel.cfg
run "--install --dry-run" 0 panel "$cfg" --install --dry-run
says "--install --dry-run says what it would write" "$work/out" "--install would write $work/S/Gauges/Morvaltine.gau"
only "--install --dry-run writes nothing" "$work/S/Gauges"
run "--install --place" 0 panel "$cfg" --install --place 1,0,0
says "--install says what it wrote" "$work/out" "installed $work/S/Gauges/Morvaltine.gau ($(stat -c %s "$gau") bytes, from"
cmp -s "$work/S/Gauges/Morvaltine.gau" "$gau" && pass "the Windows module is what is installed" || fail "the Windows module is what is installed"
says "the check that follows finds the gauge installed" "$work/out" "runs live; found $work/S/Gauges/Morvaltine.gau"
says "--place in the same run" "$work/out" "$cfg:10: added gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366"
run "--install again" 0 panel "$cfg" --install
says "the same module again: nothing written" "$work/out" "$work/S/Gauges/Morvaltine.gau is this module already"
only "the Gauges folder holds the module alone" "$work/S/Gauges" Morvaltine.gau

# a Morvaltine.gau that differs, under another case: replaced and kept
new_sim "$work/D"
head -c 4096 "$gau" >"$work/D/Gauges/morvaltine.GAU"
printf '[fltsim.0]\r\ntitle=Plane\r\npanel=\r\n' >"$work/D/Aircraft/Plane/aircraft.cfg"
run "--install over a module that differs" 0 panel "$work/D/Aircraft/Plane" --install --json
python3 -c 'import json,sys; i=json.load(open(sys.argv[1]))["install"]; assert (i["written"], i["replaced"], i["path"].endswith("/Gauges/morvaltine.GAU"), i["kept"].endswith("/Gauges/morvaltine.GAU.orig")) == (True, True, True, True), i' "$work/out" &&
  pass "--json of an aircraft folder: the install replaced the module of that name in any case, and kept it" ||
  fail "--json: the install" "$(head -c 400 "$work/out")"
cmp -s "$work/D/Gauges/morvaltine.GAU" "$gau" && cmp -s "$work/D/Gauges/morvaltine.GAU.orig" <(head -c 4096 "$gau") &&
  pass "the new module in, the old one kept" || fail "the new module in, the old one kept"

# refused: nothing written, and an install the rest of the run cannot follow is undone
new_sim "$work/R"
mkdir -p "$work/R/Aircraft/Plane/panel.b"
printf "$panel_text" >"$work/R/Aircraft/Plane/panel.b/panel.cfg"
printf '[fltsim.0]\r\ntitle=A\r\npanel=\r\n[fltsim.1]\r\ntitle=B\r\npanel=b\r\n' >"$work/R/Aircraft/Plane/aircraft.cfg"
run "--install --place on an aircraft of two panels" 2 panel "$work/R/Aircraft/Plane" --install --place 1,0,0
says "the refusal says the install is undone" "$work/err" "--variant NAME); the install is undone"
only "an undone install leaves nothing" "$work/R/Gauges"
rm -rf "$work/R/Gauges"
run "--install without a Gauges folder" 2 panel "$work/R/Aircraft/Plane/panel/panel.cfg" --install
says "no Gauges folder: said, with what to do" "$work/err" "--install: no Gauges folder at $work/R/Gauges"
printf 'MZ not a module' >"$work/fake.gau"
mkdir "$work/R/Gauges"
run "--install of a file that is no module" 2 --module "$work/fake.gau" panel "$work/R/Aircraft/Plane/panel/panel.cfg" --install
says "a file that is no module is not installed" "$work/err" "--install: $work/fake.gau is not a module the simulator can load"
only "nothing installed of it" "$work/R/Gauges"

finish
