/*
** bitmaps DIR: the module's bitmaps as .bmp files, as a person or a paint program
** would open them.
*/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "bench/cli/commands.h"
#include "bench/core/error.h"
#include "bench/load/module_file.h"
#include "resources/dib.h"

#if defined(MORVALTINE_HAVE_CONTACT_SHEET)
#include "bench/render/contact_sheet.h"
#include "bench/render/png.h"
#endif

namespace bench {

int bitmaps_command(const std::string& module, const std::string& dir, std::ostream& out) {
  ModuleFile file = ModuleFile::open(module);
  auto bitmaps = file.bitmaps();
  if (bitmaps.empty()) throw BenchError(module + " carries no bitmaps");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw BenchError("cannot create " + dir + ": " + ec.message());
  for (const auto& [id, dib] : bitmaps) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%04X.bmp", id);
    std::filesystem::path path = std::filesystem::path(dir) / name;
    std::ofstream f(path, std::ios::binary);
    auto bytes = dib::bmp_file(dib);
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
