#!/usr/bin/env bash
# Reproducibility of what ships: the tree copied into two unrelated folders (other
# depths, time zones, umasks, locales), only the Windows module built in each, the two
# Morvaltine.gau compared by SHA-256; then the distribution zip made twice and compared.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD

source tests/e2e/lib/tally.sh
source tests/e2e/lib/version.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}

# What is in the working tree (tracked and new files, not ignored ones), without
# build folders or installed node modules.
copy_tree() { # DEST
  mkdir -p "$1"
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" ls-files -z -co --exclude-standard |
      grep -zv -e '^build/' -e '/node_modules/' -e '^dist/' |
      tar -c --null -T - | tar -x -C "$1"
  else
    tar -c --exclude=./build --exclude=./dist --exclude=node_modules . | tar -x -C "$1"
  fi
}

a_src=$work/a/src
b_src=$work/b/two/levels/deeper/src
copy_tree "$a_src" || fail "copying the tree to $a_src"
copy_tree "$b_src" || fail "copying the tree to $b_src"

build() { # SRC BUILD LOG
  (cd "$1" && cmake --preset win32 -B "$2" >"$3" 2>&1 && cmake --build "$2" --target morvaltine_module >>"$3" 2>&1)
}
(export TZ=UTC LC_ALL=C; umask 022; build "$a_src" "$work/a/build" "$work/a.log") &
a_pid=$!
(export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8; umask 077; build "$b_src" "$work/b/out/win32" "$work/b.log") &
b_pid=$!
wait $a_pid && a_ok=1 || a_ok=0
wait $b_pid && b_ok=1 || b_ok=0

a_gau=$work/a/build/bin/Morvaltine.gau
b_gau=$work/b/out/win32/bin/Morvaltine.gau
[ $a_ok = 1 ] && [ -f "$a_gau" ] && pass "first copy builds the module" || fail "first copy builds the module" "$(tail -20 "$work/a.log")"
[ $b_ok = 1 ] && [ -f "$b_gau" ] && pass "second copy builds the module" || fail "second copy builds the module" "$(tail -20 "$work/b.log")"
[ -f "$a_gau" ] && [ -f "$b_gau" ] || finish

a_sum=$(sha256sum <"$a_gau" | cut -d' ' -f1)
b_sum=$(sha256sum <"$b_gau" | cut -d' ' -f1)
if [ "$a_sum" = "$b_sum" ]; then
  pass "both builds give Morvaltine.gau $a_sum"
else
  fail "the two builds differ" "$a_sum $a_gau"$'\n'"$b_sum $b_gau"$'\n'"$(cmp -l "$a_gau" "$b_gau" | head -10)"
fi

# Neither folder's name may end up inside the file.
leaks=""
for f in "$a_gau" "$b_gau"; do
  for p in "$work" "$root" "$HOME"; do
    [ ${#p} -ge 5 ] || continue
    grep -qaF "$p" "$f" && leaks+="$f holds $p"$'\n'
  done
done
[ -z "$leaks" ] && pass "no build or source paths in the file" || fail "paths in the file" "$leaks"

# The distribution archive from the tree's own builds: twice, at different times and
# in different time zones, byte-equal, with the six files and sums that check.
native_bin=${MORVALTINE_NATIVE_BIN:-$root/build/native/bin}
win32_bin=${MORVALTINE_WIN32_BIN:-$root/build/win32/bin}
web_dir=${MORVALTINE_WEB_DIR:-$root/build/web}
if [ -x "$native_bin/morvaltine-bench" ] && [ -f "$win32_bin/Morvaltine.gau" ] && [ -f "$web_dir/index.html" ]; then
  export MORVALTINE_NATIVE_BIN=$native_bin MORVALTINE_WIN32_BIN=$win32_bin MORVALTINE_WEB_DIR=$web_dir
  MORVALTINE_DIST_DIR=$work/dist1 TZ=UTC scripts/make-dist >"$work/dist1.log" 2>&1
  sleep 1
  MORVALTINE_DIST_DIR=$work/dist2 TZ=America/Anchorage scripts/make-dist >"$work/dist2.log" 2>&1
  z1=$work/dist1/Morvaltine-$version.zip
  z2=$work/dist2/Morvaltine-$version.zip
  if [ -f "$z1" ] && [ -f "$z2" ]; then
    cmp -s "$z1" "$z2" && pass "make-dist twice gives the same zip" || fail "make-dist gives different zips"
    listing=$(unzip -Z1 "$z1" | tr '\n' ' ')
    [ "$listing" = "INSTALL.txt Morvaltine.gau SHA256SUMS morvaltine-bench.exe panel.png preview/index.html " ] &&
      pass "zip holds the six files, sorted" ||
      fail "zip contents" "$listing"
    mkdir -p "$work/unpacked" && unzip -q "$z1" -d "$work/unpacked"
    (cd "$work/unpacked" && sha256sum -c --quiet SHA256SUMS) >/dev/null 2>&1 && pass "SHA256SUMS checks" ||
      fail "SHA256SUMS does not check"
    cmp -s "$work/unpacked/Morvaltine.gau" "$win32_bin/Morvaltine.gau" && pass "zip holds the built module" ||
      fail "zip's Morvaltine.gau is not $win32_bin/Morvaltine.gau"
    cmp -s "$work/unpacked/preview/index.html" "$web_dir/index.html" && pass "zip holds the built page" ||
      fail "zip's preview/index.html is not $web_dir/index.html"
  else
    fail "make-dist" "$(tail -5 "$work/dist1.log" "$work/dist2.log")"
  fi
else
  echo "skip make-dist (no native bench, module or page in $native_bin, $win32_bin, $web_dir)"
fi

finish
