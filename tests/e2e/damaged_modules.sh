#!/usr/bin/env bash
# Damaged copies of the real Morvaltine.gau given to the Windows bench under Wine:
# each targeted damage (a word the loader or the bench reads) is refused with its
# reason and status 2; seeded random damages of the headers, the section table and
# the directories either run or are refused, and never crash, hang or reach Wine's
# crash debugger.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
gau=build/win32/bin/Morvaltine.gau
wbench=build/win32/bin/morvaltine-bench.exe

source tests/e2e/lib/tally.sh
source tests/e2e/lib/wine.sh # the project's prefix, no crash debugger

command -v wine >/dev/null && [ -f "$wbench" ] && [ -f "$gau" ] && wine_prefix_ready || {
  fail "wine, $wbench and $gau are needed"
  finish
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes NAME.gau for each targeted damage (and NAME.says, the reason expected), then
# random-N.gau for the seeded random ones.
python3 - "$gau" "$work" <<'PY'
import random, struct, sys
gau, work = sys.argv[1], sys.argv[2]
base = open(gau, 'rb').read()
u16 = lambda b, o: struct.unpack_from('<H', b, o)[0]
u32 = lambda b, o: struct.unpack_from('<I', b, o)[0]
nt = u32(base, 0x3C)
opt = nt + 24
table = opt + u16(base, nt + 20)
sections = [struct.unpack_from('<8sIIII', base, table + 40 * i) for i in range(u16(base, nt + 6))]
def offset(rva):
    for name, vsize, va, rsize, raw in sections:
        if va <= rva < va + rsize:
            return raw + rva - va
    raise SystemExit('no section holds %#x' % rva)
directory = lambda d: u32(base, opt + 96 + 8 * d)
exports, imports, resources, relocs = (offset(directory(d)) for d in (0, 1, 2, 5))
functions = offset(u32(base, exports + 28))
names = offset(u32(base, exports + 32))
ordinals = offset(u32(base, exports + 36))
def export_slot(wanted):
    for i in range(u32(base, exports + 24)):
        name = base[offset(u32(base, names + 4 * i)):].split(b'\0')[0]
        if name == wanted:
            return functions + 4 * u16(base, ordinals + 2 * i)
    raise SystemExit('no export %s' % wanted)
far = 0x7FFF0000
# an address inside the image that no section holds: past one's size, before the next
gap = next((va + vsize + 0x40) & ~3 for (_, vsize, va, _, _), (_, _, next_va, _, _) in zip(sections, sections[1:])
           if va + vsize + 0x80 <= next_va)
cases = [
    ('lfanew', 0x3C, far, 'not a Windows library (no PE header)'),
    ('machine', nt + 4, 0x8664, 'a PE file for another processor than 32-bit x86'),
    ('sections', nt + 6, 200, 'its section table lies past its headers'),
    ('image size', opt + 56, far, 'its optional header gives sizes or alignments no library has'),
    ('entry point', opt + 16, 0x10, 'its entry point lies outside its code'),
    ('raw data', table + 20, far, 'section 1 lies outside the image or the file'),
    ('section not readable', table + 36, u32(base, table + 36) & ~0x40000000,
     'section 1 is mapped without read access'),
    ('import directory', opt + 96 + 8, far, 'data directory 1 lies outside its sections'),
    ('import name', imports + 12, far, 'import 0 is malformed'),
    ('export tables', exports + 28, far, 'its export tables lie outside its sections'),
    ('Linkage outside the image', export_slot(b'Linkage'), far, 'points outside the image'),
    ('Linkage in the headers', export_slot(b'Linkage'), 0x10, 'is not a gauge module'),
    ('Linkage between sections', export_slot(b'Linkage'), gap, 'its Linkage or ImportTable lies outside it'),
    ('ImportTable in code', export_slot(b'ImportTable'), 0x1000, 'ImportTable'),
    ('resource entry', resources + 20, 0x80000000 | far >> 4, 'its resource tree is malformed'),
    ('relocation block', relocs + 4, 3, 'its base relocations are malformed'),
]
for name, at, value, says in cases:
    b = bytearray(base)
    struct.pack_into('<H' if name in ('machine', 'sections') else '<I', b, at, value)
    stem = work + '/' + name.replace(' ', '_')
    open(stem + '.gau', 'wb').write(b)
    open(stem + '.says', 'w').write(says)
# what the loader reads: the headers, the section table, the directories' first bytes
regions = [(0, 64), (nt, table - nt + 40 * len(sections)), (exports, 0x60), (functions, 16),
           (imports, 0xEC), (resources, 0x100), (relocs, 0x40)]
rng = random.Random(20261223)
for n in range(int(sys.argv[3]) if len(sys.argv) > 3 else 300):
    b = bytearray(base)
    start, size = rng.choice(regions)
    at = start + rng.randrange(size // 4) * 4
    old = u32(b, at)
    value = rng.choice([rng.getrandbits(32), (old + rng.randint(1, 64)) & 0xFFFFFFFF,
                        (old - rng.randint(1, 64)) & 0xFFFFFFFF, 0, old ^ (1 << rng.randrange(32))])
    struct.pack_into('<I', b, at, value)
    open('%s/random-%d.gau' % (work, n), 'wb').write(b)
    open('%s/random-%d.what' % (work, n), 'w').write('offset %#x: %#x set to %#x' % (at, old, value))
PY

for says in "$work"/*.says; do
  stem=${says%.says}
  err=$(timeout 60 wine "$wbench" --module "$stem.gau" info 2>&1 >/dev/null | tr -d '\r')
  got=$?
  want=$(cat "$says")
  name=$(basename "$stem")
  [ "$got" -eq 2 ] && [[ "$err" == *"$want"* ]] && pass "${name//_/ } → 2: $want" ||
    fail "${name//_/ } → 2: $want" "status $got: $err"
done

# Four Wine processes at a time, each copy run (a frame with a click) and its bitmaps
# read (through the resource tree); each copy's first failing status, then one check.
ls "$work"/random-*.gau | xargs -P 4 -I{} sh -c \
  'timeout 60 wine "$0" --module "$1" frame --click 25,22 >/dev/null 2>"$1.err" &&
   timeout 60 wine "$0" --module "$1" bitmaps "$1.bmp" >/dev/null 2>>"$1.err"; echo $? >"$1.rc"' "$wbench" {}
bad=""
refused=0
for rc in "$work"/random-*.gau.rc; do
  status=$(cat "$rc")
  copy=${rc%.gau.rc}
  case $status in
    0) ;;
    2) refused=$((refused + 1)) ;;
    *) bad+="$(basename "$copy") ($(cat "$copy.what")): status $status $(tr -d '\r' <"$copy.gau.err" | head -c 200)"$'\n' ;;
  esac
done
total=$(ls "$work"/random-*.gau | wc -l)
[ -z "$bad" ] && pass "$total randomly damaged copies run or are refused ($refused refused), none crashes or hangs" ||
  fail "randomly damaged copies crash or hang" "$bad"
finish
