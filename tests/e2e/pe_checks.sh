#!/usr/bin/env bash
# Checks on the shipped Morvaltine.gau read straight from the file: PE32 DLL for
# i386, entry point, exports, imports, no TLS, the bitmap resources and the version
# record. The entry point's address comes from the link map the build writes.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
win32_bin=${MORVALTINE_WIN32_BIN:-$PWD/build/win32/bin}
gau=${MORVALTINE_GAU:-$win32_bin/Morvaltine.gau}
map=${MORVALTINE_MAP:-$win32_bin/Morvaltine.map}

if [ ! -f "$gau" ]; then
  echo "FAIL missing $gau (build with: make gau)"
  echo "0 passed, 1 failed"
  exit 1
fi

exec python3 - "$gau" "$map" <<'PY'
import struct
import sys

gau_path, map_path = sys.argv[1], sys.argv[2]
data = open(gau_path, "rb").read()
passed = failed = 0


def check(ok, what, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok   " + what)
    else:
        failed += 1
        print("FAIL " + what + (("\n     " + detail) if detail else ""))
    return ok


def finish():
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


def u16(off): return struct.unpack_from("<H", data, off)[0]
def u32(off): return struct.unpack_from("<I", data, off)[0]


def cstr(off):
    end = data.index(b"\0", off)
    return data[off:end].decode("ascii", "replace")


# What the module needs from each library, nothing more. Add a name here only
# when the code starts calling it.
ALLOWED_IMPORTS = {
    "kernel32.dll": set(),
    "user32.dll": {"wsprintfA"},
    "winmm.dll": {"PlaySoundA"},
    "msvcrt.dll": {"_snprintf", "strtod"},
}
EXPORTS = {"Linkage", "_Linkage", "ImportTable", "_ImportTable"}
BITMAP_IDS = [0x1100, 0x1101, 0x1102, 0x1103, 0x1200, 0x1201, 0x1202, 0x1203, 0x1300, 0x1301,
              0x1400, 0x1800, 0x1801, 0x2000, 0x2001, 0x2200, 0x2201, 0x2400]
BITMAP_LANGUAGE = 0x0C0A
RT_BITMAP, RT_VERSION = 2, 16
SCN_CODE, SCN_INITIALIZED_DATA, SCN_EXECUTE = 0x20, 0x40, 0x20000000

try:
    # Headers.
    if not check(data[:2] == b"MZ", "DOS header"):
        finish()
    pe = u32(0x3C)
    if not check(data[pe:pe + 4] == b"PE\0\0", "PE signature"):
        finish()
    coff = pe + 4
    machine, n_sections = u16(coff), u16(coff + 2)
    opt_size, characteristics = u16(coff + 16), u16(coff + 18)
    opt = coff + 20
    check(machine == 0x14C, "machine is i386", f"machine 0x{machine:X}")
    check(characteristics & 0x2000 != 0, "file is a DLL", f"characteristics 0x{characteristics:X}")
    magic = u16(opt)
    if not check(magic == 0x10B, "optional header is PE32", f"magic 0x{magic:X}"):
        finish()
    entry_rva, image_base = u32(opt + 16), u32(opt + 28)
    n_dirs = u32(opt + 92)
    dirs = [(u32(opt + 96 + 8 * i), u32(opt + 100 + 8 * i)) for i in range(min(n_dirs, 16))]
    dirs += [(0, 0)] * (16 - len(dirs))

    sections = []
    for i in range(n_sections):
        s = opt + opt_size + 40 * i
        name = data[s:s + 8].rstrip(b"\0").decode("ascii", "replace")
        vsize, va, rawsize, rawptr = u32(s + 8), u32(s + 12), u32(s + 16), u32(s + 20)
        sections.append((name, va, max(vsize, rawsize), rawptr, rawsize, u32(s + 36)))

    def section_of(rva):
        for sec in sections:
            if sec[1] <= rva < sec[1] + sec[2]:
                return sec
        return None

    def off(rva):
        sec = section_of(rva)
        if sec is None or rva - sec[1] >= sec[4]:
            raise ValueError(f"RVA 0x{rva:X} is not backed by the file")
        return sec[3] + rva - sec[1]

    # Entry point: the address the link map gives DllEntryPoint@12.
    entry_sec = section_of(entry_rva)
    check(entry_sec is not None and entry_sec[5] & SCN_EXECUTE != 0, "entry point lies in executable code",
          f"AddressOfEntryPoint 0x{entry_rva:X} in {entry_sec[0] if entry_sec else 'no section'}")
    symbol = None
    try:
        for line in open(map_path, encoding="utf-8", errors="replace"):
            words = line.split()
            if len(words) == 2 and words[1].lstrip("_") == "DllEntryPoint@12" and words[0].startswith("0x"):
                symbol = int(words[0], 16)
    except OSError as e:
        check(False, "link map readable", str(e))
    check(symbol is not None and symbol == image_base + entry_rva, "entry point is DllEntryPoint",
          f"entry 0x{image_base + entry_rva:X}, DllEntryPoint@12 "
          + (f"0x{symbol:X}" if symbol is not None else f"not found in {map_path}"))

    # Exports: the two linkage tables under both spellings, all data.
    exp_rva, exp_size = dirs[0]
    if check(exp_rva != 0, "export directory present"):
        e = off(exp_rva)
        dll_name = cstr(off(u32(e + 12)))
        n_funcs, n_names = u32(e + 20), u32(e + 24)
        funcs, names, ords = off(u32(e + 28)), off(u32(e + 32)), off(u32(e + 36))
        check(dll_name == "Morvaltine.gau", "export directory named Morvaltine.gau", f"named {dll_name!r}")
        exported = {}
        for i in range(n_names):
            exported[cstr(off(u32(names + 4 * i)))] = u32(funcs + 4 * u16(ords + 2 * i))
        check(set(exported) == EXPORTS and n_funcs == len(EXPORTS),
              "exports exactly Linkage, _Linkage, ImportTable, _ImportTable",
              f"exports {sorted(exported)}, {n_funcs} addresses")
        for name, rva in sorted(exported.items()):
            sec = section_of(rva)
            forwarded = exp_rva <= rva < exp_rva + exp_size
            is_data = (sec is not None and not forwarded and sec[5] & SCN_INITIALIZED_DATA != 0
                       and sec[5] & (SCN_CODE | SCN_EXECUTE) == 0)
            check(is_data, f"export {name} is data",
                  f"RVA 0x{rva:X} in {sec[0] if sec else 'no section'}" + (" (forwarder)" if forwarded else ""))
        for a, b in (("Linkage", "_Linkage"), ("ImportTable", "_ImportTable")):
            if a in exported and b in exported:
                check(exported[a] == exported[b], f"{b} is the same object as {a}",
                      f"0x{exported[a]:X} and 0x{exported[b]:X}")

    # Imports: only the four libraries, only the functions the code calls, by name.
    imp_rva, _ = dirs[1]
    found = {}
    if check(imp_rva != 0, "import directory present"):
        d = off(imp_rva)
        while True:
            lookup, name_rva, first_thunk = u32(d), u32(d + 12), u32(d + 16)
            if name_rva == 0 and first_thunk == 0:
                break
            dll = cstr(off(name_rva))
            t = off(lookup or first_thunk)
            funcs = []
            while u32(t):
                entry = u32(t)
                funcs.append(f"#ordinal {entry & 0xFFFF}" if entry & 0x80000000 else cstr(off(entry) + 2))
                t += 4
            found.setdefault(dll.lower(), []).extend(funcs)
            d += 20
    for dll, funcs in sorted(found.items()):
        if check(dll in ALLOWED_IMPORTS, f"imports from {dll} are allowed",
                 f"{dll} is not one of {sorted(ALLOWED_IMPORTS)}"):
            extra = [f for f in funcs if f not in ALLOWED_IMPORTS[dll]]
            check(not extra, f"{dll}: only {sorted(funcs)}", f"not needed by the module: {extra}")
    for i, what in ((9, "TLS"), (11, "bound import"), (13, "delay import"), (14, "CLR")):
        check(dirs[i] == (0, 0), f"no {what} directory", f"RVA 0x{dirs[i][0]:X}, size {dirs[i][1]}")
    check(not any(s[0] == ".tls" for s in sections), "no .tls section")

    # Resources.
    rsrc_rva, _ = dirs[2]
    if not check(rsrc_rva != 0, "resource directory present"):
        finish()
    base = off(rsrc_rva)

    def entries(dir_off):
        n = u16(dir_off + 12) + u16(dir_off + 14)
        out = []
        for i in range(n):
            e = dir_off + 16 + 8 * i
            name, target = u32(e), u32(e + 4)
            out.append((None if name & 0x80000000 else name, name, target))
        return out

    tree = {}
    named = []
    for type_id, type_raw, type_t in entries(base):
        if type_id is None or not type_t & 0x80000000:
            named.append(f"type entry 0x{type_raw:X}")
            continue
        for res_id, res_raw, res_t in entries(base + (type_t & 0x7FFFFFFF)):
            if res_id is None or not res_t & 0x80000000:
                named.append(f"type {type_id}: entry 0x{res_raw:X}")
                continue
            for lang, _, leaf in entries(base + (res_t & 0x7FFFFFFF)):
                leaf_off = base + (leaf & 0x7FFFFFFF)
                tree.setdefault(type_id, {}).setdefault(res_id, {})[lang] = (u32(leaf_off), u32(leaf_off + 4))
    check(not named, "resources are numbered, not named", ", ".join(named))
    check(set(tree) == {RT_BITMAP, RT_VERSION}, "resources are bitmaps and the version record only",
          f"types {sorted(tree)}")
    bitmaps = tree.get(RT_BITMAP, {})
    check(sorted(bitmaps) == BITMAP_IDS, "the 18 bitmaps 0x1100 to 0x2400",
          f"ids {[hex(i) for i in sorted(bitmaps)]}")
    wrong_lang = [f"0x{i:X}: {[hex(l) for l in langs]}" for i, langs in sorted(bitmaps.items())
                  if list(langs) != [BITMAP_LANGUAGE]]
    check(not wrong_lang, "every bitmap in language 0x0C0A only", "; ".join(wrong_lang))
    bad_dib = []
    for i, langs in sorted(bitmaps.items()):
        for rva, size in langs.values():
            o = off(rva)
            header = u32(o) if size >= 40 else 0
            if header != 40 or u16(o + 12) != 1:
                bad_dib.append(f"0x{i:X}")
    check(not bad_dib, "every bitmap is a DIB with a BITMAPINFOHEADER", ", ".join(bad_dib))

    # The version record.
    versions = tree.get(RT_VERSION, {})
    records = [v for langs in versions.values() for v in langs.values()]
    if check(len(records) == 1, "one version record", f"{len(records)} records"):
        rva, size = records[0]
        blob = data[off(rva):off(rva) + size]

        def block(o):
            length, value_length, kind = struct.unpack_from("<HHH", blob, o)
            k = o + 6
            end_key = k
            while blob[end_key:end_key + 2] != b"\0\0":
                end_key += 2
            key = blob[k:end_key].decode("utf-16-le")
            v = (end_key + 2 + 3) & ~3
            value_bytes = value_length * 2 if kind == 1 else value_length
            value = blob[v:v + value_bytes]
            children, c = [], (v + value_bytes + 3) & ~3
            while c < o + length:
                child = block(c)
                children.append(child)
                c = (c + child[3] + 3) & ~3
            return key, kind, value, length, children

        key, _, fixed, _, children = block(0)
        check(key == "VS_VERSION_INFO", "version record key", repr(key))
        if check(len(fixed) == 52 and struct.unpack_from("<I", fixed, 0)[0] == 0xFEEF04BD, "VS_FIXEDFILEINFO present"):
            f = struct.unpack_from("<13I", fixed)
            check((f[2], f[3]) == (0x00010000, 0), "file version 1.0.0.0", f"0x{f[2]:08X} 0x{f[3]:08X}")
            check((f[4], f[5]) == (0x00010000, 0), "product version 1.0.0.0", f"0x{f[4]:08X} 0x{f[5]:08X}")
            check(f[7] == 0, "FileFlags 0", f"0x{f[7]:X}")
        strings, translation = {}, None
        for ckey, _, _, _, kids in children:
            if ckey == "StringFileInfo":
                for tkey, _, _, _, entries_ in kids:
                    strings[tkey] = {k: v.decode("utf-16-le").rstrip("\0") for k, _, v, _, _ in entries_}
            elif ckey == "VarFileInfo":
                for vkey, _, value, _, _ in kids:
                    if vkey == "Translation" and len(value) >= 4:
                        translation = struct.unpack_from("<HH", value)
        table = strings.get("040904B0") or strings.get("040904b0")
        if check(table is not None, "string block 040904B0", f"blocks {sorted(strings)}"):
            check(table.get("FileVersion") == "1.0.0", "FileVersion \"1.0.0\"", repr(table.get("FileVersion")))
            check(table.get("ProductVersion") == "1.0.0", "ProductVersion \"1.0.0\"",
                  repr(table.get("ProductVersion")))
        check(translation == (0x0409, 1200), "translation 0x0409/1200", repr(translation))
except (struct.error, ValueError, IndexError, UnicodeDecodeError) as e:
    check(False, "the file parses as a PE image", f"{type(e).__name__}: {e}")

finish()
PY
