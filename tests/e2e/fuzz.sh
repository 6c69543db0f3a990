#!/usr/bin/env bash
# The fuzzers, each built with clang and run for about 20 seconds: the module's
# callbacks (fails on any write past a text buffer, sanitizer report or broken
# invariant), the reading of other gauges' files (damaged modules, cabinets and
# XML: a picture or a reason, never a read outside the bytes) and the whole panel
# check over a page's dropped files (diagnostics at their lines, bounded JSON, fix-its
# and edits that read back in the file's encoding and line endings). Each fails when it ran
# no input at all. Says what it built and how many inputs it ran.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source tests/e2e/lib/tally.sh

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for target in callbacks gauge_files panel; do
  case $target in
    callbacks) what="the callbacks" built_from="the module's parts, its platform calls, the harness" ;;
    gauge_files) what="other gauges' files" built_from="the picture readers, the PE check, the harness" ;;
    panel) what="the panel check, its fix-its and edits" built_from="the panel reader, the PE check, the harness" ;;
  esac
  tests/fuzz/run-fuzz --target $target "$@" >"$log" 2>&1
  status=$?
  built=$(sed -n "s/^${target}_fuzz: built from \([0-9]*\) sources.*/\1/p" "$log")
  units=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ -n "$built" ] && [ -x "${FUZZ_OUT:-build/fuzz}/${target}_fuzz" ]; then
    pass "the $target fuzzer builds from $built sources ($built_from)"
  else
    fail "the $target fuzzer builds" "$(tail -30 "$log")"
    continue
  fi
  if [ $status -eq 0 ] && [ "${units:-0}" -gt 0 ]; then
    pass "$units inputs through $what, no finding"
  elif [ $status -eq 0 ]; then
    fail "the $target fuzzer ran inputs" "it exited 0 without running any: $(tail -10 "$log")"
  else
    fail "${units:-0} inputs through $what, no finding" "$(grep -vE '^#[0-9]+' "$log" | tail -40)"
  fi
done
finish
