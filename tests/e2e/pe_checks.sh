#!/usr/bin/env bash
# Checks on the shipped Morvaltine.gau read straight from the file with pefile: PE32
# DLL for i386, entry point, exports, imports, no TLS, the bitmap resources and the
# version record; then the records the host reads, walked from Linkage through the
# gauge header and the element chain, field by field in the host's order. The entry
# point's address comes from the link map the build writes.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
win32_bin=${MORVALTINE_WIN32_BIN:-$PWD/build/win32/bin}
gau=${MORVALTINE_GAU:-$win32_bin/Morvaltine.gau}
map=${MORVALTINE_MAP:-$win32_bin/Morvaltine.map}
# Debian's pefile lives with Debian's interpreter, whatever else is first on PATH.
python=/usr/bin/python3
source tests/e2e/lib/version.sh

if [ ! -f "$gau" ]; then
  echo "FAIL missing $gau (build with: make gau)"
  echo "0 passed, 1 failed"
  exit 1
fi
if ! "$python" -c 'import pefile' 2>/dev/null; then
  echo "FAIL python3-pefile is not installed (scripts/install-deps --test)"
  echo "0 passed, 1 failed"
  exit 1
fi

exec "$python" - "$gau" "$map" "$version" <<'PY'
import struct
import sys

import pefile

gau_path, map_path, version = sys.argv[1], sys.argv[2], sys.argv[3]
major, minor, patch = (int(n) for n in version.split("."))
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
DIRS = pefile.DIRECTORY_ENTRY

try:
    try:
        pe = pefile.PE(gau_path, fast_load=False)
    except pefile.PEFormatError as e:
        check(False, "DOS header and PE signature", str(e))
        finish()
    # Headers.
    check(pe.DOS_HEADER.e_magic == pefile.IMAGE_DOS_SIGNATURE, "DOS header")
    check(pe.NT_HEADERS.Signature == pefile.IMAGE_NT_SIGNATURE, "PE signature")
    machine, characteristics = pe.FILE_HEADER.Machine, pe.FILE_HEADER.Characteristics
    check(machine == 0x14C, "machine is i386", f"machine 0x{machine:X}")
    check(characteristics & 0x2000 != 0, "file is a DLL", f"characteristics 0x{characteristics:X}")
    magic = pe.OPTIONAL_HEADER.Magic
    if not check(magic == 0x10B, "optional header is PE32", f"magic 0x{magic:X}"):
        finish()
    entry_rva, image_base = pe.OPTIONAL_HEADER.AddressOfEntryPoint, pe.OPTIONAL_HEADER.ImageBase
    dirs = [(d.VirtualAddress, d.Size) for d in pe.OPTIONAL_HEADER.DATA_DIRECTORY]
    dirs += [(0, 0)] * (16 - len(dirs))

    def name_of(sec):
        return sec.Name.rstrip(b"\0").decode("ascii", "replace") if sec is not None else "no section"

    def section_of(rva):
        for sec in pe.sections:
            if sec.VirtualAddress <= rva < sec.VirtualAddress + max(sec.Misc_VirtualSize, sec.SizeOfRawData):
                return sec
        return None

    def is_code(rva):
        sec = section_of(rva)
        return sec is not None and sec.Characteristics & SCN_EXECUTE != 0

    # Entry point: the address the link map gives DllEntryPoint@12.
    entry_sec = section_of(entry_rva)
    check(is_code(entry_rva), "entry point lies in executable code",
          f"AddressOfEntryPoint 0x{entry_rva:X} in {name_of(entry_sec)}")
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
    exported = {}
    exp = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if check(exp is not None, "export directory present"):
        dll_name = (exp.name or b"").decode("ascii", "replace")
        check(dll_name == "Morvaltine.gau", "export directory named Morvaltine.gau", f"named {dll_name!r}")
        forwarded = set()
        for s in exp.symbols:
            name = s.name.decode("ascii", "replace") if s.name else f"#ordinal {s.ordinal}"
            exported[name] = s.address
            if s.forwarder:
                forwarded.add(name)
        n_funcs = exp.struct.NumberOfFunctions
        check(set(exported) == EXPORTS and n_funcs == len(EXPORTS),
              "exports exactly Linkage, _Linkage, ImportTable, _ImportTable",
              f"exports {sorted(exported)}, {n_funcs} addresses")
        for name, rva in sorted(exported.items()):
            sec = section_of(rva)
            is_data = (sec is not None and name not in forwarded and sec.Characteristics & SCN_INITIALIZED_DATA != 0
                       and sec.Characteristics & (SCN_CODE | SCN_EXECUTE) == 0)
            check(is_data, f"export {name} is data",
                  f"RVA 0x{rva:X} in {name_of(sec)}" + (" (forwarder)" if name in forwarded else ""))
        for a, b in (("Linkage", "_Linkage"), ("ImportTable", "_ImportTable")):
            if a in exported and b in exported:
                check(exported[a] == exported[b], f"{b} is the same object as {a}",
                      f"0x{exported[a]:X} and 0x{exported[b]:X}")

    # Imports: only the four libraries, only the functions the code calls, by name.
    found = {}
    imports = getattr(pe, "DIRECTORY_ENTRY_IMPORT", None)
    if check(imports is not None, "import directory present"):
        for d in imports:
            funcs = [f"#ordinal {i.ordinal}" if i.import_by_ordinal else i.name.decode("ascii", "replace")
                     for i in d.imports]
            found.setdefault(d.dll.decode("ascii", "replace").lower(), []).extend(funcs)
    for dll, funcs in sorted(found.items()):
        if check(dll in ALLOWED_IMPORTS, f"imports from {dll} are allowed",
                 f"{dll} is not one of {sorted(ALLOWED_IMPORTS)}"):
            extra = [f for f in funcs if f not in ALLOWED_IMPORTS[dll]]
            check(not extra, f"{dll}: only {sorted(funcs)}", f"not needed by the module: {extra}")
    for i, what in ((DIRS["IMAGE_DIRECTORY_ENTRY_TLS"], "TLS"),
                    (DIRS["IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT"], "bound import"),
                    (DIRS["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"], "delay import"),
                    (DIRS["IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR"], "CLR")):
        check(dirs[i] == (0, 0), f"no {what} directory", f"RVA 0x{dirs[i][0]:X}, size {dirs[i][1]}")
    check(not any(name_of(s) == ".tls" for s in pe.sections), "no .tls section")

    # Resources.
    rsrc = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if not check(rsrc is not None, "resource directory present"):
        finish()
    tree = {}
    named = []
    for t in rsrc.entries:
        if t.id is None or not hasattr(t, "directory"):
            named.append(f"type entry {t.name}")
            continue
        for r in t.directory.entries:
            if r.id is None or not hasattr(r, "directory"):
                named.append(f"type {t.id}: entry {r.name}")
                continue
            for lang in r.directory.entries:
                tree.setdefault(t.id, {}).setdefault(r.id, {})[lang.id] = (lang.data.struct.OffsetToData,
                                                                           lang.data.struct.Size)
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
            dib = pe.get_data(rva, min(size, 40))
            if size < 40 or struct.unpack_from("<I", dib)[0] != 40 or struct.unpack_from("<H", dib, 12)[0] != 1:
                bad_dib.append(f"0x{i:X}")
    check(not bad_dib, "every bitmap is a DIB with a BITMAPINFOHEADER", ", ".join(bad_dib))

    # The version record.
    records = [v for langs in tree.get(RT_VERSION, {}).values() for v in langs.values()]
    if check(len(records) == 1, "one version record", f"{len(records)} records"):
        info = getattr(pe, "VS_VERSIONINFO", [])
        key = info[0].Key.decode("ascii", "replace") if info else None
        check(key == "VS_VERSION_INFO", "version record key", repr(key))
        fixed = getattr(pe, "VS_FIXEDFILEINFO", [])
        if check(len(fixed) == 1 and fixed[0].Signature == 0xFEEF04BD, "VS_FIXEDFILEINFO present"):
            f = fixed[0]
            words = (major << 16 | minor, patch << 16)
            check((f.FileVersionMS, f.FileVersionLS) == words, f"file version {version}.0",
                  f"0x{f.FileVersionMS:08X} 0x{f.FileVersionLS:08X}")
            check((f.ProductVersionMS, f.ProductVersionLS) == words, f"product version {version}.0",
                  f"0x{f.ProductVersionMS:08X} 0x{f.ProductVersionLS:08X}")
            check(f.FileFlags == 0, "FileFlags 0", f"0x{f.FileFlags:X}")
        strings, translation = {}, None
        for group in getattr(pe, "FileInfo", []):
            for entry in group:
                if entry.Key == b"StringFileInfo":
                    for table in entry.StringTable:
                        strings[table.LangID.decode("ascii").upper()] = {
                            k.decode("ascii"): v.decode("utf-8", "replace") for k, v in table.entries.items()}
                elif entry.Key == b"VarFileInfo":
                    for var in entry.Var:
                        if b"Translation" in var.entry:
                            words = var.entry[b"Translation"].split()
                            translation = tuple(int(w, 16) for w in words[:2])
        table = strings.get("040904B0")
        if check(table is not None, "string block 040904B0", f"blocks {sorted(strings)}"):
            check(table.get("FileVersion") == version, f"FileVersion \"{version}\"", repr(table.get("FileVersion")))
            check(table.get("ProductVersion") == version, f"ProductVersion \"{version}\"",
                  repr(table.get("ProductVersion")))
        check(translation == (0x0409, 1200), "translation 0x0409/1200", repr(translation))

    # The records the host reads, as the file holds them before relocation: pointers
    # are addresses at the preferred base. Bytes beyond a section's raw data read 0.
    def read(rva, n):
        sec = section_of(rva)
        if sec is None:
            raise ValueError(f"RVA 0x{rva:X} lies in no section")
        data = pe.get_data(rva, n) if rva < sec.VirtualAddress + sec.SizeOfRawData else b""
        return data + b"\0" * (n - len(data))

    def words(rva, n):
        return list(struct.unpack(f"<{n}I", read(rva, 4 * n)))

    def target(va):
        return va - image_base if va else 0

    def code_pointer(va):
        return va != 0 and is_code(target(va))

    def text_at(va):
        data = read(target(va), 64)
        return data[:data.index(b"\0")].decode("ascii", "replace") if b"\0" in data else None

    def fields(what, names, got, want):
        """The record's words against values or predicates, field by field in the host's order."""
        bad = []
        for name, value, expected in zip(names, got, want, strict=True):
            ok = expected(value) if callable(expected) else value == expected
            if not ok:
                bad.append(f"{name} = {value:#x}" if isinstance(value, int) else f"{name} = {value!r}")
        return check(not bad, what, "; ".join(bad))

    if "Linkage" in exported:
        link = words(exported["Linkage"], 8)
        names = ["module id", "module_init", "module_deinit", "flags", "date", "version", "gauge 1", "end of table"]
        header_va = link[6]
        fields("Linkage: 0x13, module_init, module_deinit, 0, 0, 0x800, one gauge header, end",
               names, link, [0x13, code_pointer, code_pointer, 0, 0, 0x800, lambda v: v != 0, 0])

        h = words(target(header_va), 27)
        routines = ["query", "install", "initialize", "update", "generate", "draw", "kill"]
        names = (["version", "name", "element list"] + routines + ["reserved", "size x mm", "size y mm", "x adjust",
                 "y adjust", "reserved", "reserved", "position x", "position y", "reserved", "mouse table",
                 "service callback", "user data", "parameters", "usage", "host context", "flags"])
        want = ([800, lambda v: text_at(v) == "Morvaltine", lambda v: v != 0] + [code_pointer] * 7
                + [0, 100] + [0] * 8 + [lambda v: v != 0 and not is_code(target(v)), code_pointer] + [0] * 5)
        fields("gauge header: 800, \"Morvaltine\", the element list, seven routines, 100 mm, the mouse table,"
               " the service callback, every other field 0", names, h, want)

        # The mouse table, 44-byte records in the host's order: kind, box x, y, w, h, cursor,
        # help id, flags, event, function, data. Boxes and flags as the gauge publishes them.
        BUTTON, KNOB = 0x20000000, 0x20200000
        HAND, UP, DOWN = 5, 1, 2
        children = [
            (17, 81, 23, 30, HAND, BUTTON), (340, 327, 37, 25, HAND, BUTTON), (18, 254, 22, 27, HAND, BUTTON),
            (49, 80, 20, 29, HAND, BUTTON), (51, 254, 19, 28, HAND, BUTTON), (94, 291, 45, 23, HAND, BUTTON),
            (155, 292, 47, 24, HAND, BUTTON), (287, 291, 45, 24, HAND, BUTTON), (350, 290, 44, 25, HAND, BUTTON),
            (10, 10, 30, 25, UP, KNOB), (10, 40, 30, 25, DOWN, KNOB), (45, 10, 30, 25, UP, KNOB),
            (45, 40, 30, 25, DOWN, KNOB), (10, 120, 30, 30, UP, KNOB), (10, 152, 30, 23, DOWN, KNOB),
            (45, 120, 30, 30, UP, KNOB), (45, 152, 30, 23, DOWN, KNOB), (10, 180, 30, 30, UP, KNOB),
            (10, 215, 30, 25, DOWN, KNOB), (45, 180, 30, 25, UP, KNOB), (45, 215, 30, 25, DOWN, KNOB),
            (10, 290, 30, 30, UP, KNOB), (10, 325, 30, 25, DOWN, KNOB), (45, 290, 30, 30, UP, KNOB),
            (45, 325, 30, 25, DOWN, KNOB), (229, 290, 29, 23, HAND, BUTTON),
        ]
        rect_names = ["kind", "box x", "box y", "box w", "box h", "cursor", "help id", "flags", "event",
                      "function", "data"]
        structural = lambda kind: [kind, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0]
        rects = [structural(1)]
        rects += [[2, x, y, w, h, cursor, 0, flags, 0, code_pointer, 0] for x, y, w, h, cursor, flags in children]
        rects += [structural(3), structural(0)]
        table = target(h[20])
        for n, want in enumerate(rects):
            what = ("parent" if n == 0 else "end of parent" if n == 27 else "end of table" if n == 28
                    else f"child {n}")
            fields(f"mouse table entry {n}: {what}", rect_names, words(table + 44 * n, 11), want)

        # The element chain from the header's one-entry list, each record in the host's order.
        element = words(target(h[2]), 1)[0]
        header_names = ["kind", "bitmap", "x", "y", "previous x", "previous y", "offset x", "offset y",
                        "gauge header", "previous element", "next list", "failure list", "image flags",
                        "second flags", "reserved"]
        kinds, strings_seen, chain_ok, failure_lists = [], 0, True, set()
        while element and len(kinds) < 64:
            n = len(kinds) + 1
            e = target(element)
            head = words(e, 15)
            kinds.append(head[0])
            next_list = head[10]
            fields(f"element {n}: header of kind {head[0]} with the gauge header, failure list and flags 0x83",
                   header_names, head,
                   [lambda v: v in (0, 2, 3, 4), lambda v: True, lambda v: True, lambda v: True, 0, 0, 0, 0,
                    header_va, 0, lambda v: True, lambda v: v != 0 and read(target(v), 12) == b"\0" * 12,
                    0x83, 0, 0])
            failure_lists.add(head[11])
            if head[0] == 2:
                strings_seen += 1
                var = [words(e + 64 + 32 * i, 8) for i in range(3)]
                s = words(e + 160, 16)
                names = ["box x", "box y", "box w", "box h", "text colour", "background", "highlight colour",
                         "font", "weight", "character set", "setting after it", "next setting",
                         "highlight list", "callback", "text buffer", "padding"]
                want = [head[2], head[3], 420 - head[2], 26, lambda v: v in (0x00FDF809, 0x00E80300), 0, 0,
                        lambda v: text_at(v) == "Arial", lambda v: v in (400, 500, 600), 1, 0, 0x4240, 0,
                        code_pointer, 0, 0]
                fields(f"element {n}: string settings, character set 1, 0, 0x4240, no highlight list,"
                       f" a callback into code, no text buffer", names, s, want)
                check(var[0][0] != 0 and all(v[1:] == [0] * 7 for v in var) and var[1][0] == var[2][0] == 0,
                      f"element {n}: one source variable, the other two none, values 0",
                      repr([v[0] for v in var]))
            elif head[0] == 4:
                i = words(e + 64, 16)
                check(i[0] == 0 and i[1:8] == [0] * 7 and i[8] == 3 and i[9:13] == [0] * 4
                      and i[13] in (2, 4) and code_pointer(i[14]),
                      f"element {n}: icon, no source variable, switch code 3, scale and offset 0, its images,"
                      f" a callback into code", repr([hex(w) for w in i[:15]]))
            elif head[0] == 3:
                sl = words(e + 64, 22)
                scale_x = struct.unpack("<d", struct.pack("<2I", sl[8], sl[9]))[0]
                check(sl[0] in (40, 50) and sl[1:8] == [0] * 7 and (sl[9], sl[8]) == (0x3FD6EDDB, 0xB76EDDBA)
                      and sl[10:20] == [0] * 10 and code_pointer(sl[20]) and code_pointer(sl[21]),
                      f"element {n}: slider, x variable, x scale 0.358267716535433, no y variable, y scale 0,"
                      f" two callbacks into code", f"x variable {sl[0]}, scale {scale_x!r}")
            if next_list:
                entry, end = words(target(next_list), 2)
                chain_ok = chain_ok and entry != 0 and end == 0
                element = entry
            else:
                element = 0
        check(len(kinds) == 24 and chain_ok, "the chain holds 24 elements, each next-list one entry and its end",
              f"{len(kinds)} elements")
        check(kinds.count(2) == 13 and strings_seen == 13 and kinds.count(4) == 8 and kinds.count(3) == 2
              and kinds.count(0) == 1 and kinds[0] == 0,
              "13 string, 8 icon, 2 slider elements after the static background", repr(kinds))
        check(len(failure_lists) == len(kinds), "every element has a failure list of its own",
              f"{len(failure_lists)} lists for {len(kinds)} elements")
except (struct.error, ValueError, IndexError, UnicodeDecodeError, AttributeError, pefile.PEFormatError) as e:
    check(False, "the file parses as a PE image", f"{type(e).__name__}: {e}")

finish()
PY
