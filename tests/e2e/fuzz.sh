#!/usr/bin/env bash
# The callbacks fuzzer, built with clang and run for about 20 seconds: fails on any
# write past a text buffer, sanitizer report or broken invariant, and when it ran no
# input at all. Says what it built and how many inputs it ran.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source tests/e2e/lib/tally.sh

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
tests/fuzz/run-fuzz "$@" >"$log" 2>&1
status=$?

built=$(sed -n 's/^callbacks_fuzz: built from \([0-9]*\) sources.*/\1/p' "$log")
units=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
if [ -n "$built" ] && [ -x "${FUZZ_OUT:-build/fuzz}/callbacks_fuzz" ]; then
  pass "the fuzzer builds from $built sources (the module's parts, its platform calls, the harness)"
else
  fail "the fuzzer builds" "$(tail -30 "$log")"
  finish
fi
if [ $status -eq 0 ] && [ "${units:-0}" -gt 0 ]; then
  pass "$units inputs through the callbacks, no finding"
elif [ $status -eq 0 ]; then
  fail "the fuzzer ran inputs" "it exited 0 without running any: $(tail -10 "$log")"
else
  fail "${units:-0} inputs through the callbacks, no finding" "$(grep -vE '^#[0-9]+' "$log" | tail -40)"
fi
finish
