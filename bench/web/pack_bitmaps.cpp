/*
** pack_bitmaps: the module's bitmap table for the page, each bitmap packed (PackBits)
** so that the page stays small; the host unpacks them when it opens the module.
**   pack_bitmaps FILE.cpp
*/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/bitmap_files.h"

namespace {

constexpr size_t kFileHeaderBytes = 14; /* the .bmp file header before the DIB */

/* Runs of 3 to 130 equal bytes as (count + 125, byte); else up to 128 bytes as
   (count - 1, bytes...). */
std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size()) {
    size_t j = i;
    while (j < in.size() && j - i < 130 && in[j] == in[i]) ++j;
    if (j - i >= 3) {
      out.push_back(static_cast<uint8_t>(j - i + 125));
      out.push_back(in[i]);
      i = j;
      continue;
    }
    size_t start = i;
    while (i < in.size() && i - start < 128 &&
           !(i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2]))
      ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
               in.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pack_bitmaps FILE.cpp\n");
    return 2;
  }
  std::ostringstream src, rows, table;
  src << "/* The module's bitmap table for the page, packed; written by pack_bitmaps. Do not edit. */\n"
      << "#include \"bench/web/packed_bitmaps.h\"\n\nnamespace {\n";
  for (const art::OutputFile& f : art::win32_files()) {
    if (f.name.size() != 10 || f.name.substr(6) != ".bmp") continue; /* 0xNNNN.bmp */
    const std::string id = f.name.substr(0, 6);
    std::vector<uint8_t> dib(f.bytes.begin() + kFileHeaderBytes, f.bytes.end());
    std::vector<uint8_t> packed = pack(dib);
    src << "const uint8_t kPacked" << id << "[] = {";
    for (size_t i = 0; i < packed.size(); ++i) src << (i % 24 == 0 ? "\n    " : "") << int{packed[i]} << ",";
    src << "};\nuint8_t kDib" << id << "[" << dib.size() << "];\n";
    rows << "    {" << id << ", kPacked" << id << ", sizeof kPacked" << id << ", kDib" << id
         << ", sizeof kDib" << id << "},\n";
    table << "    {" << id << ", sizeof kDib" << id << ", kDib" << id << "},\n";
  }
  src << "}  // namespace\n\nconst PackedBitmap kPackedBitmaps[] = {\n"
      << rows.str() << "    {0, nullptr, 0, nullptr, 0},\n};\n\n"
      << "/* filled by unpack_bitmaps */\nextern \"C\" const MODULE_BITMAP MorvaltineBitmaps[] = {\n"
      << table.str() << "    {0, 0, nullptr},\n};\n";
  std::filesystem::path path = argv[1], temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << src.str();
    if (!out) {
      std::fprintf(stderr, "pack_bitmaps: cannot write %s\n", temp.string().c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return ec ? 1 : 0;
}
