/*
** Writing the bitmap set out for the two builds. Byte-for-byte stable output: no
** dates, no paths, identifiers in ascending order.
*/
#include "resources/bitmap_files.h"

#include <cstdio>

#include "resources/bitmap_set.h"
#include "resources/dib.h"

namespace art {

namespace {

std::string hex_id(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(id));
  return buf;
}

/* A string literal for the bytes. Escapes are always three octal digits, so a digit
   that follows can never be read as part of one. */
void append_literal(std::string& out, const std::vector<uint8_t>& bytes) {
  constexpr size_t kPerLine = 96;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % kPerLine == 0) out += i == 0 ? "    \"" : "\"\n    \"";
    uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      out += static_cast<char>(b);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned>(b));
      out += esc;
    }
  }
  out += "\"";
}

}  // namespace

std::string native_table_source() {
  std::string out =
      "/* The bitmap table of the native module, written by make_bitmaps. Do not edit. */\n"
      "#include \"host/bitmap_table.h\"\n\n"
      "namespace {\n";
  for (uint32_t id : bitmap_ids()) {
    std::vector<uint8_t> dib = make_dib(id);
    /* unsigned char arrays may take a string literal; the literal's own NUL is not counted in size. */
    out += "const uint8_t kDib" + hex_id(id) + "[] =\n";
    append_literal(out, dib);
    out += ";\n";
  }
  out +=
      "} // namespace\n\n"
      "extern \"C\" __attribute__((visibility(\"default\"))) const MODULE_BITMAP MorvaltineBitmaps[] = {\n";
  for (uint32_t id : bitmap_ids())
    out += "    {" + hex_id(id) + ", sizeof kDib" + hex_id(id) + " - 1, kDib" + hex_id(id) + "},\n";
  out += "    {0, 0, nullptr},\n};\n";
  return out;
}

std::vector<OutputFile> win32_files() {
  std::vector<OutputFile> files;
  std::string rc =
      "// The bitmap resources of the module, written by make_bitmaps. Do not edit.\n"
      "LANGUAGE 0x0A, 0x03\n";
  for (uint32_t id : bitmap_ids()) {
    std::string name = hex_id(id) + ".bmp";
    files.push_back({name, dib::bmp_file(make_dib(id))});
    rc += hex_id(id) + " BITMAP \"" + name + "\"\n";
  }
  files.push_back({"bitmaps.rc", std::vector<uint8_t>(rc.begin(), rc.end())});
  return files;
}

}  // namespace art
