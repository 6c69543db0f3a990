#!/usr/bin/env bash
# The callbacks fuzzer, built with clang and run for about 20 seconds: fails on any
# write past a text buffer, sanitizer report or broken invariant.
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if "$(dirname "${BASH_SOURCE[0]}")/../fuzz/run-fuzz" "$@" >"$log" 2>&1; then
  grep -E "^(Done|stat::number_of_executed_units)" "$log" || true
  echo "1 passed, 0 failed"
else
  cat "$log"
  echo "0 passed, 1 failed"
  exit 1
fi
