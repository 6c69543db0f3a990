#!/usr/bin/env bash
# Golden pictures through the command line: a golden written by `render` passes
# `expect png` for the same state; a mismatch fails with FILE:LINE, the count and
# the first pixel and leaves the two files; a missing golden fails; `run --update`
# rewrites.
set -uo pipefail
bench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run NAME EXPECTED_STATUS ARGS...: the bench's status, its stderr in NAME.err
run() {
  local name=$1 want=$2
  shift 2
  "$bench" run "$@" >"$name.out" 2>"$name.err"
  local got=$?
  [ "$got" = "$want" ] || { fail "$name: exit status $got, expected $want"; cat "$name.err"; }
}
has() { grep -qF -- "$2" "$1" || { fail "$1 lacks: $2"; cat "$1"; }; }

"$bench" render --png panel.png --set 617=124.50 || fail "render"
mkdir goldens
cp panel.png goldens/panel.png

printf 'set 617 124.50\nframe 2\nexpect png panel.png\n' >same.scn
run same 0 same.scn
[ ! -s same.err ] || { fail "a passing golden printed something"; cat same.err; }

# relative to the working folder, as png FILE is
printf 'set 617 124.50\nframe 2\npng written.png\nexpect png written.png\nexpect png goldens/panel.png\n' >rel.scn
run rel 0 rel.scn

printf '# one channel apart\nset 617 124.55\nframe 2\nexpect png panel.png\n' >other.scn
run other 1 other.scn
has other.err "other.scn:4: expectation failed"
has other.err "expected: the pixels of panel.png"
has other.err "pixels differ, the first at ("
has other.err "wrote panel.png.actual.png and panel.png.diff.png"
[ -f panel.png.actual.png ] && [ -f panel.png.diff.png ] || fail "the mismatch files are missing"
cmp -s panel.png goldens/panel.png || fail "a mismatch changed the golden"

printf 'frame 2\nexpect png none.png\n' >missing.scn
run missing 1 missing.scn
has missing.err "missing.scn:2: expectation failed"
has missing.err "no such file (run with --update to write it)"
[ ! -e none.png ] || fail "a missing golden was written without --update"

run update 0 --update other.scn
has update.err "updated golden panel.png"
run after 0 other.scn
run before 1 same.scn
run missing_update 0 --update missing.scn
has missing_update.err "wrote golden none.png"
run missing_after 0 missing.scn

# expect png needs a frame; a malformed one stops the run with status 2
printf 'expect png panel.png\n' >early.scn
run early 1 early.scn
has early.err "no frame has been run yet"
printf 'frame\nexpect png\n' >bad.scn
run bad 2 bad.scn
has bad.err "bad.scn:2: expect png takes a file name"

[ "$failures" = 0 ] && echo "golden pictures: all passed"
exit $((failures > 0))
