/*
** bitmaps DIR: the module's bitmaps as .bmp files, as a person or a paint program
** would open them.
*/
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "bench/base/error.h"
#include "bench/cli/commands.h"
#include "bench/core/session.h"
#include "bench/load/files.h"
#include "bench/load/module_file.h"
#include "resources/dib.h"

#if defined(MORVALTINE_HAVE_CONTACT_SHEET)
#include "bench/render/contact_sheet.h"
#include "bench/render/png.h"
#endif

namespace bench {

int bitmaps_command(const std::string& module, const std::string& dir, std::ostream& out,
                    const SessionOpener& open) {
  /* a module that runs in another process sends its bitmaps from there */
  auto bitmaps = open ? open_session(open, module, X87Mode{})->bitmaps() : ModuleFile::open(module).bitmaps();
  if (bitmaps.empty()) throw BenchError(module + " carries no bitmaps");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw BenchError("cannot create " + printable(dir) + ": " + ec.message());
  if (!std::filesystem::is_directory(dir, ec))
    throw BenchError("cannot write into " + printable(dir) + ": not a directory");
  for (const auto& [id, dib] : bitmaps) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%04X.bmp", id);
    replace_file((std::filesystem::path(dir) / name).string(), dib::bmp_file(dib));
  }
  out << "wrote " << bitmaps.size() << " bitmaps to " << dir << "\n";
#if defined(MORVALTINE_HAVE_CONTACT_SHEET)
  std::string sheet = (std::filesystem::path(dir) / "sheet.png").string();
  replace_file(sheet, encode_png(contact_sheet(bitmaps)));
  out << "contact sheet: " << sheet << "\n";
#endif
  return 0;
}

}  // namespace bench
