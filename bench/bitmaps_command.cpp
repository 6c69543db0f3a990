/*
** bitmaps DIR: the module's bitmaps as .bmp files, as a person or a paint program
** would open them.
*/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "bench/commands.h"
#include "bench/error.h"
#include "bench/module_file.h"

#if defined(MORVALTINE_HAVE_CONTACT_SHEET)
#include "bench/contact_sheet.h"
#include "bench/png.h"
#endif

namespace bench {

namespace {

// Writes a module's bitmaps into a folder, one .bmp file for each, and in builds that have it a
// contact sheet beside them. bitmaps_command takes the DIBs from the module, and bmp_file puts the
// 14-byte file header that a paint program needs before each, built with put_u32.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  // Least significant byte first, whatever the machine's own order: 1078 (0x436) goes out as 36 04
  // 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/* BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixels. */
std::vector<uint8_t> bmp_file(const std::vector<uint8_t>& dib) {
  std::vector<uint8_t> file{'B', 'M'};
  // A DIB starts with its own header's size, little-endian; one too short to hold it counts as 40.
  uint32_t header_size = dib.size() >= 4 ? uint32_t(dib[0]) | uint32_t(dib[1]) << 8 : 40;
  uint32_t colours = 256;
  put_u32(file, static_cast<uint32_t>(14 + dib.size()));
  put_u32(file, 0);
  // The pixels follow both headers and a table of 256 four-byte colours: 14 + 40 + 1024 = 1078.
  put_u32(file, 14 + header_size + colours * 4);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace

int bitmaps_command(const std::string& module, const std::string& dir, std::ostream& out) {
  ModuleFile file = ModuleFile::open(module);
  auto bitmaps = file.bitmaps();
  if (bitmaps.empty()) throw BenchError(module + " carries no bitmaps");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw BenchError("cannot create " + dir + ": " + ec.message());
  for (const auto& [id, dib] : bitmaps) {
    char name[16];
    // At least four digits, so 0x1A becomes 0x001A.bmp; eight digits and the terminator still fit
    // in 16.
    std::snprintf(name, sizeof name, "0x%04X.bmp", id);
    std::filesystem::path path = std::filesystem::path(dir) / name;
    std::ofstream f(path, std::ios::binary);
    auto bytes = bmp_file(dib);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw BenchError("cannot write " + path.string());
  }
  out << "wrote " << bitmaps.size() << " bitmaps to " << dir << "\n";
#if defined(MORVALTINE_HAVE_CONTACT_SHEET)
  std::string sheet = (std::filesystem::path(dir) / "sheet.png").string();
  write_png(sheet, contact_sheet(bitmaps));
  out << "contact sheet: " << sheet << "\n";
#endif
  return 0;
}

}  // namespace bench
