# The end-to-end suites' count of checks, sourced by each: pass NAME, fail NAME
# [DETAIL], and finish, which prints "N passed, N failed" and exits non-zero on a failure.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ $# -gt 1 ] && echo "$2" | sed 's/^/     /'; }
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }
