#!/usr/bin/env bash
# `serve` that cannot start: with too few file descriptors for its HTTP side it says
# why and exits 2, and prints the URL only once it is answering. Run on the native
# bench (the sanitizers need descriptors of their own). Each limit from 4 up is
# tried until the server starts; the limits below that must fail cleanly. A port
# another server holds is named, with what to do.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Starts the bench in the background, waits until it has printed its URL or ended
# (at most 30 s), then stops it with SIGINT; its status in $got.
serve_until_up() {
  "$@" >"$work/out" 2>"$work/err" &
  local pid=$!
  for _ in $(seq 600); do
    grep -q '^Morvaltine preview: http' "$work/out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  got=$?
}

said_why=no
for n in $(seq 4 64); do
  serve_until_up bash -c 'ulimit -n "$1"; exec "$2" serve --port 0' limit "$n" "$bench"
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [ "$got" -eq 2 ]; then
    if [ -n "$out" ]; then
      fail "ulimit -n $n: a server that did not start printed nothing on stdout" "$out"
    elif ! grep -q '^morvaltine-bench: ' <<<"$err"; then
      fail "ulimit -n $n: a server that did not start says why" "$err"
    fi
    grep -q '^morvaltine-bench: cannot serve on 127.0.0.1:0: the HTTP server could not start' <<<"$err" &&
      said_why=yes
    continue
  fi
  if [ "$got" -eq 0 ] && grep -q '^Morvaltine preview: http://127.0.0.1:[0-9]*/$' <<<"$out" &&
    grep -q '^Morvaltine preview stopped$' <<<"$out"; then
    pass "ulimit -n $n: the server started, printed its URL and stopped on SIGINT"
  else
    fail "ulimit -n $n: start or a clean refusal" "status $got: $out $err"
  fi
  break
done
[ "$said_why" = yes ] && pass "a server whose HTTP side cannot start says why and exits 2" ||
  fail "a server whose HTTP side cannot start says why and exits 2" "no limit reached the HTTP side"

# a port in use: the first server holds it while a second one is started on it
"$bench" serve --port 0 >"$work/first" 2>&1 &
first=$!
for _ in $(seq 600); do
  port=$(sed -nE 's|^Morvaltine preview: http://127.0.0.1:([0-9]+)/$|\1|p' "$work/first")
  [ -n "$port" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  fail "a first server starts on a free port" "$(cat "$work/first")"
else
  "$bench" serve --port "$port" >"$work/out" 2>"$work/err"
  got=$?
  want="morvaltine-bench: port $port is in use (another preview?): try --port 0, or make preview PORT=N"
  if [ "$got" -eq 2 ] && [ "$(cat "$work/err")" = "$want" ] && [ ! -s "$work/out" ]; then
    pass "a port another server holds is named, with what to do, and exits 2"
  else
    fail "a port another server holds is named, with what to do, and exits 2" "status $got: $(cat "$work/err")"
  fi
fi
kill -INT "$first" 2>/dev/null
wait "$first"
finish
