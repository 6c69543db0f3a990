#!/usr/bin/env bash
# `serve` that cannot start: with too few file descriptors for its HTTP side it says
# why and exits 2, and prints the URL only once it is answering. Run on the native
# bench (the sanitizers need descriptors of their own). Each limit from 4 up is
# tried until the server starts; the limits below that must fail cleanly.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bench=build/native/bin/morvaltine-bench

source tests/e2e/lib/tally.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

said_why=no
for n in $(seq 4 64); do
  (ulimit -n "$n"; exec timeout --preserve-status -s INT 2 "$bench" serve --port 0) >"$work/out" 2>"$work/err"
  got=$?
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
finish
