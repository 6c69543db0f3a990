#!/usr/bin/env bash
# The callbacks fuzzer, built with clang and run for about 20 seconds: fails on any
# write past a text buffer, sanitizer report or broken invariant.
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/../fuzz/run-fuzz" "$@"
