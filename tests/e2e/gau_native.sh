#!/usr/bin/env bash
# The shipped .gau behind the native bench: given a PE file, the native bench runs
# it in the Windows bench under Wine and renders, serves and checks here. Its frames
# equal the Windows bench's own, its pictures the native module's byte for byte, a
# scenario passes, serve shows it; no Wine, no Windows bench, a file that is no
# module, and a child that dies or hangs are clear errors, never a hang.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
native_bin=${MORVALTINE_NATIVE_BIN:-$root/build/native/bin}
win32_bin=${MORVALTINE_WIN32_BIN:-$root/build/win32/bin}

source tests/e2e/lib/tally.sh
source tests/e2e/lib/wine.sh # the project's prefix, so the tests leave the user's alone

bench=$native_bin/morvaltine-bench
gau=$win32_bin/Morvaltine.gau
for f in "$bench" "$native_bin/Morvaltine.so" "$win32_bin/morvaltine-bench.exe" "$gau"; do
  [ -f "$f" ] || { fail "missing $f (build with: make native win32)"; finish; }
done
real_wine=$(command -v wine) || { fail "wine is not installed"; finish; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill -INT "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

wine_prefix_ready || { fail "cannot make the Wine prefix $WINEPREFIX"; finish; }

wine_module=$(winepath -w "$gau" 2>/dev/null)
windows_bench=(wine "$win32_bin/morvaltine-bench.exe" --module "$wine_module")

# same NAME FILE FILE: equal, and not both empty (two commands that printed nothing agree on nothing)
same() {
  if [ ! -s "$2" ]; then
    fail "$1" "$2 is empty"
  elif cmp -s "$2" "$3"; then pass "$1"; else fail "$1" "$(diff <(head -c 2000 "$2") <(head -c 2000 "$3") | head -8)"; fi
}
# control_word FILE: the x87 control word an info --json reports
control_word() { sed -n 's/.*"x87_control_word":"\([^"]*\)".*/\1/p' "$1"; }
# says NAME STATUS WANT_STATUS FILE TEXT: the status and a line of the file
says() {
  if [ "$2" = "$3" ] && grep -qF -- "$5" "$4"; then pass "$1"; else
    fail "$1" "exit status $2 (expected $3); said: $(head -c 600 "$4")"
  fi
}

# Frames: the native bench over the .gau prints what the Windows bench prints.
frame_args=(--set 617=124.50 --set 81=12.5 --click 350,335 --click 25,22,hold=3 --click 240,300 --json)
"$bench" --module "$gau" frame --json >"$work/frame.gau.json" 2>"$work/frame.gau.err"
"${windows_bench[@]}" frame --json >"$work/frame.win.json" 2>/dev/null
same "frame --json of the default state equals the Windows bench's own" "$work/frame.gau.json" "$work/frame.win.json"
"$bench" --module "$gau" frame "${frame_args[@]}" >"$work/clicks.gau.json"
"${windows_bench[@]}" frame "${frame_args[@]}" >"$work/clicks.win.json" 2>/dev/null
same "frame with values, a switch, a held knob and the centre button equals the Windows bench's" \
  "$work/clicks.gau.json" "$work/clicks.win.json"
grep -qF '"sound_calls":[{"file":"sound\\click2.wav","module":0,"flags":131073}]' "$work/clicks.gau.json" &&
  pass "the switch's whole sound call comes through" || fail "no sound call in $(cat "$work/clicks.gau.json")"
"$bench" --module "$gau" --x87 24 frame "${frame_args[@]}" >"$work/x87.gau.json" 2>&1
"${windows_bench[@]}" --x87 24 frame "${frame_args[@]}" >"$work/x87.win.json" 2>/dev/null
same "--x87 24: the frame is the Windows bench's under 24 bits" "$work/x87.gau.json" "$work/x87.win.json"
# the readouts are the same under every precision, so the frame cannot tell whether the
# flag arrived: the control word the child reports can
"$bench" --module "$gau" --x87 24 info --json >"$work/x87.info.json" 2>&1
"$bench" --module "$gau" info --json >"$work/x87.default.json" 2>&1
word24=$(control_word "$work/x87.info.json")
word53=$(control_word "$work/x87.default.json")
[ "$word24" = 0x7F ] && [ "$word53" = 0x27F ] &&
  pass "--x87 24 reaches the Windows bench: its module runs under control word $word24, not $word53" ||
  fail "--x87 24 reaches the Windows bench" "control words '$word24' with the flag, '$word53' without"

"$bench" --module "$gau" info --json >"$work/info.gau.json"
"${windows_bench[@]}" info --json >"$work/info.win.json" 2>/dev/null
same "info --json of the .gau is the Windows bench's report" "$work/info.gau.json" "$work/info.win.json"

# Pictures: the .gau's default state is the native module's picture, byte for byte.
"$bench" render --png "$work/native.png"
"$bench" --module "$gau" render --png "$work/gau.png"
same "render --png of the .gau equals the native module's" "$work/gau.png" "$work/native.png"
"$bench" render --png "$work/native_overlay.png" --overlay --set 40=127
"$bench" --module "$gau" render --png "$work/gau_overlay.png" --overlay --set 40=127
same "render --overlay with a value equals the native module's" "$work/gau_overlay.png" "$work/native_overlay.png"
"$bench" --module "$gau" frame --png "$work/frame.png" >/dev/null
same "frame --png of the .gau equals render" "$work/frame.png" "$work/native.png"

mkdir "$work/bm_native" "$work/bm_gau"
"$bench" bitmaps "$work/bm_native" >/dev/null
"$bench" --module "$gau" bitmaps "$work/bm_gau" >/dev/null
if diff -r "$work/bm_native" "$work/bm_gau" >/dev/null && [ -f "$work/bm_gau/sheet.png" ] &&
  [ "$(ls "$work/bm_gau" | wc -l)" = 19 ]; then
  pass "bitmaps of the .gau: the same 18 files and contact sheet as the native module's"
else
  fail "bitmaps of the .gau" "$(diff -r "$work/bm_native" "$work/bm_gau" | head -5)"
fi

# A scenario, with a golden picture the native module made: it passes over the .gau.
cp "$work/native.png" "$work/golden.png"
cat >"$work/pass.scn" <<SCN
frame 2
expect png golden.png
click 25 22 hold 2
frame
expect text 3 "123.50"
expect keys 0x10065 0x10065
dump
SCN
(cd "$work" && "$bench" --module "$gau" run --json pass.scn >pass.out 2>pass.err)
says "run of a scenario with expect png passes over the .gau" $? 0 "$work/pass.out" '"text":"123.50"'
printf 'frame\nexpect text 3 "999.99"\n' >"$work/fails.scn"
(cd "$work" && "$bench" --module "$gau" run fails.scn >/dev/null 2>fails.gau.err)
status=$?
(cd "$work" && "$bench" run fails.scn >/dev/null 2>fails.native.err)
says "a failed expectation over the .gau exits 1" $status 1 "$work/fails.gau.err" "fails.scn:2: expectation failed"
same "and says what the native module's run says" "$work/fails.gau.err" "$work/fails.native.err"

# serve_in_background NAME ARGS...: `serve ARGS` on port 0 with its output in
# $work/NAME.out and .err; $server and, once it answers (at most 60 s), $port are set.
serve_in_background() {
  local name=$1
  shift
  "$bench" "$@" --port 0 >"$work/$name.out" 2>"$work/$name.err" &
  server=$!
  port=
  for _ in $(seq 1 600); do
    port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/$name.out")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
}
wait_state() { # TEXT: until /state.json holds it, at most 30 s
  for _ in $(seq 1 300); do
    curl -sf "http://127.0.0.1:$port/state.json" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# serve: the preview of the .gau, its picture the render's.
serve_in_background serve --module "$gau" serve
if [ -n "$port" ] && curl -sf -o "$work/served.png" "http://127.0.0.1:$port/frame.png"; then
  same "serve --module X.gau serves the .gau's picture on /frame.png" "$work/served.png" "$work/native.png"
  curl -sf -X POST -d '{"x": 25, "y": 22}' "http://127.0.0.1:$port/api/press" >/dev/null
  curl -sf -X POST -d '{}' "http://127.0.0.1:$port/api/release" >/dev/null
  found=
  for _ in $(seq 1 100); do
    curl -sf "http://127.0.0.1:$port/state.json" | grep -qF '"text":"key event 0x10065 0 (com1_whole_inc)"' &&
      found=1 && break
    sleep 0.1
  done
  [ -n "$found" ] && pass "a press on the served .gau reaches its module" || fail "no key event in the served log"
  children=$(ps -o pid= --ppid "$server")
  kill -INT "$server"
  wait "$server"
  says "serve stops on Ctrl-C" $? 0 "$work/serve.out" "Morvaltine preview"
  left=
  for child in $children; do kill -0 "$child" 2>/dev/null && left+=" $child"; done
  [ -n "$children" ] && [ -z "$left" ] && pass "and its Windows bench ($children) with it" ||
    fail "the served Windows bench is still running:$left (children: $children)"
else
  fail "serve --module X.gau did not come up" "$(cat "$work/serve.err")"
fi
server=

# serve --watch on a .gau: a rebuilt file is loaded again in a new Windows bench.
mkdir "$work/watched"
cp "$gau" "$work/watched/Morvaltine.gau"
serve_in_background watch --module "$work/watched/Morvaltine.gau" serve --watch
if [ -n "$port" ] && wait_state '"loads":1'; then
  cp "$gau" "$work/watched/new" && mv "$work/watched/new" "$work/watched/Morvaltine.gau"
  wait_state '"loads":2' && pass "serve --watch loads a replaced .gau again" || fail "no second load of the .gau"
  curl -sf -o "$work/watched.png" "http://127.0.0.1:$port/frame.png"
  same "and shows its picture" "$work/watched.png" "$work/native.png"
else
  fail "serve --watch --module X.gau did not come up" "$(cat "$work/watch.err")"
fi
kill -INT "$server"
wait "$server"
server=

# Errors. No Wine on PATH: how to get it, status 2.
PATH=/nonexistent "$bench" --module "$gau" frame >/dev/null 2>"$work/nowine.err"
says "no Wine: status 2 and how to install it" $? 2 "$work/nowine.err" \
  "sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install wine wine32"
grep -qF "make test" "$work/nowine.err" && pass "no Wine: make test named too" || fail "no make test in the message"

printf 'MZ but nothing more' >"$work/fake.gau"
"$bench" --module "$work/fake.gau" frame >/dev/null 2>"$work/fake.err"
says "a file named .gau that is no PE file is refused as no module" $? 2 "$work/fake.err" \
  "nor a Windows module (it has no MZ and PE signature)"
"$bench" --module "$win32_bin/morvaltine-bench.exe" frame >/dev/null 2>"$work/exe.err"
says "a PE file that is no gauge module: the Windows bench's reason" $? 2 "$work/exe.err" "a PE file but not a library"
"$bench" --module "$gau" --windows-bench "$work/none.exe" frame >/dev/null 2>"$work/nobench.err"
says "no Windows bench: where it looked" $? 2 "$work/nobench.err" "no Windows bench at $work/none.exe"

# A child that dies at once, and one that says hello and then falls silent: clear
# errors within the bounded wait, the silent one stopped.
mkdir "$work/bin"
printf '#!/bin/sh\necho "wine: something broke" >&2\nexit 3\n' >"$work/bin/wine"
chmod +x "$work/bin/wine"
PATH="$work/bin:$PATH" timeout 60 "$bench" --module "$gau" frame >/dev/null 2>"$work/dies.err"
says "a child that dies: its exit status, its own message passed through" $? 2 "$work/dies.err" \
  "has stopped (exit status 3)"
grep -qF "wine: something broke" "$work/dies.err" && pass "the child's stderr reaches the bench's" ||
  fail "the child's stderr was lost"
# A module that faults or loops in the Windows bench: the child says where (from the
# host's record), ends with status 3, and so does the native bench that ran it.
if i686-w64-mingw32-g++ -std=c++20 -O1 -shared -I. -o "$work/faulty.gau" tests/bench/serve/faulty_gauge.cpp \
  -static-libgcc -static-libstdc++ 2>"$work/faulty.build"; then
  timeout 60 "$bench" --module "$work/faulty.gau" frame --set 81=13 >/dev/null 2>"$work/crash.err"
  says "a .gau that crashes: named, exit 3" $? 3 "$work/crash.err" \
    "morvaltine-bench: the module crashed (access violation) in "
  grep -qF "element 1, during update of frame 1" "$work/crash.err" && pass "and the element and frame said" ||
    fail "and the element and frame said" "$(cat "$work/crash.err")"
  timeout 60 "$bench" --module "$work/faulty.gau" frame --set 81=14 >/dev/null 2>"$work/loop.err"
  says "a .gau that loops: ended after 2 s, exit 3" $? 3 "$work/loop.err" "the module did not return within 2 s: in "
  # an exit inside a call is a crash like a fault, whatever status it gives
  for exit_case in "16 exit 0" "17 exit 1" "18 _exit 5"; do
    read -r heading call code <<<"$exit_case"
    timeout 60 "$bench" --module "$work/faulty.gau" frame --set 81="$heading" >/dev/null 2>"$work/exit.err"
    says "a .gau that calls $call($code) in a readout: named, exit 3" $? 3 "$work/exit.err" \
      "morvaltine-bench: the module ended the process (exit $code) in the string callback, element 1, during update of frame 1"
  done
  # what it prints, on standard output too, goes to standard error, and the frame is whole
  timeout 60 "$bench" --module "$work/faulty.gau" frame --json --set 81=19 >"$work/prints.json" 2>"$work/prints.err"
  status=$?
  [ "$status" -eq 0 ] && grep -qF '"gauge":"Morvaltine"' "$work/prints.json" &&
    [ "$(grep -c '^faulty: heading 19$' "$work/prints.err")" = 2 ] &&
    [ "$(grep -c '^{"ok": true, "variables": \[\]}$' "$work/prints.err")" = 2 ] &&
    pass "a .gau that prints in a readout: its lines on standard error, CR dropped; the frame on standard output" ||
    fail "a .gau that prints in a readout" "status $status: $(head -c 300 "$work/prints.json"); $(head -c 300 "$work/prints.err" | cat -A)"
  timeout 60 "$bench" --module "$work/faulty.gau" frame --set 81=12 >/dev/null 2>"$work/fine.err"
  status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/fine.err" ] && pass "the same .gau on a harmless input runs" ||
    fail "the same .gau on a harmless input runs" "status $status: $(cat "$work/fine.err")"

  # Under serve: the heading that crashes it stops the module, not the server, and
  # SIGTERM still ends the server and its Windows bench at once.
  serve_in_background faulty --module "$work/faulty.gau" serve
  if [ -n "$port" ] && wait_state '"loads":1'; then
    curl -sf -X POST -d '{"id": 81, "value": 13}' "http://127.0.0.1:$port/api/variable" >/dev/null
    if wait_state '"running":false'; then
      curl -sf "http://127.0.0.1:$port/state.json" >"$work/faulty.state"
      # its gauge takes the known name but not its layout: no name of the known gauge's
      grep -qF '"error":"the module crashed (access violation) in the string callback, element 1, during update of frame ' \
        "$work/faulty.state" && pass "serve of a .gau that crashes: the state's module.error says where, honestly" ||
        fail "serve of a .gau that crashes: the state's module.error names it" "$(head -c 1500 "$work/faulty.state")"
    else
      fail "serve of a .gau that crashes: the module stops" "$(curl -s "http://127.0.0.1:$port/state.json" | head -c 1500)"
    fi
    refused=$(curl -s -o /dev/null -w '%{http_code}' -X POST -d '{"x": 5, "y": 5}' "http://127.0.0.1:$port/api/press")
    if kill -0 "$server" 2>/dev/null && [ "$refused" = 409 ] &&
      curl -sf -o "$work/faulty.png" "http://127.0.0.1:$port/frame.png"; then
      pass "and the server lives: it answers, shows the last picture and refuses a press (409)"
    else
      fail "and the server lives" "press answered $refused; $(cat "$work/faulty.err")"
    fi
    children=$(ps -o pid= --ppid "$server")
    kill -TERM "$server"
    for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$server" 2>/dev/null; then
      fail "SIGTERM stops the server of a crashed .gau within 5 s"
      kill -KILL "$server"
      wait "$server"
    else
      wait "$server"
      status=$?
      left=
      for child in $children; do kill -0 "$child" 2>/dev/null && left+=" $child"; done
      [ "$status" -eq 0 ] && [ -z "$left" ] && pass "SIGTERM stops the server of a crashed .gau, and its children" ||
        fail "SIGTERM stops the server of a crashed .gau" "status $status, still running:$left"
    fi
  else
    fail "serve of the faulty .gau comes up" "$(cat "$work/faulty.err")"
    [ -n "$server" ] && kill -KILL "$server" 2>/dev/null && wait "$server"
  fi
  server=
else
  fail "the faulty .gau builds" "$(cat "$work/faulty.build")"
fi

# A native module that allocates without end: the child's address space is bounded,
# and the bench names what happened (the optimised bench: a sanitizer's has no bound).
if g++ -std=c++20 -O1 -shared -fPIC -I. -o "$work/faulty.so" tests/bench/serve/faulty_gauge.cpp 2>"$work/faulty_so.build"; then
  timeout 60 "$bench" --module "$work/faulty.so" frame --set 81=20 >/dev/null 2>"$work/memory.err"
  says "a native module that allocates without end: stopped at its memory limit, named, exit 3" $? 3 "$work/memory.err" \
    "morvaltine-bench: the module went past its memory limit (1024 MiB) in faulty_text_cb, element 1, during update of frame 1"
else
  fail "the native faulty module builds" "$(cat "$work/faulty_so.build")"
fi

# info runs the Windows bench's own command: a status of Wine's is the bench's error, as frame says it
printf '#!/bin/sh\necho "wine: no such program" >&2\nexit 53\n' >"$work/bin/wine"
PATH="$work/bin:$PATH" timeout 60 "$bench" --module "$gau" info >/dev/null 2>"$work/info.err"
says "info: a child that ends with Wine's own status is an error of the bench" $? 2 "$work/info.err" \
  "ended with exit status 53"
cat >"$work/bin/wine" <<SH
#!/bin/bash
"$real_wine" "\$@" | { IFS= read -r hello; printf '%s\n' "\$hello"; exec sleep 120; }
SH
start=$(date +%s)
PATH="$work/bin:$PATH" timeout 90 "$bench" --module "$gau" frame >/dev/null 2>"$work/hangs.err"
status=$?
says "a child that hangs: stopped after the bounded wait" $status 3 "$work/hangs.err" "did not answer within 2 s"
took=$(($(date +%s) - start))
[ "$took" -lt 40 ] && pass "and the bench ends ($took s)" || fail "the bench took $took s"

finish
