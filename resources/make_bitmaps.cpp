/*
** make_bitmaps: draws the bitmap set and writes it for one build.
**   make_bitmaps OUTDIR native   writes OUTDIR/bitmap_table.cpp
**   make_bitmaps OUTDIR win32    writes OUTDIR/0xNNNN.bmp and OUTDIR/bitmaps.rc
*/
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "resources/bitmap_files.h"

namespace {

/* Writes beside the target and renames, so an interrupted run leaves no half file behind. */
bool write_file(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

int usage() {
  std::fprintf(stderr, "usage: make_bitmaps OUTDIR native|win32\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  std::filesystem::path dir = argv[1];
  std::string_view mode = argv[2];
  if (mode != "native" && mode != "win32") return usage();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "make_bitmaps: cannot make folder %s\n", dir.string().c_str());
    return 1;
  }
  auto put = [&](const std::string& name, const void* data, size_t size) {
    if (write_file(dir / name, data, size)) return true;
    std::fprintf(stderr, "make_bitmaps: cannot write %s\n", (dir / name).string().c_str());
    return false;
  };
  if (mode == "native") {
    std::string source = art::native_table_source();
    return put("bitmap_table.cpp", source.data(), source.size()) ? 0 : 1;
  }
  for (const art::OutputFile& f : art::win32_files())
    if (!put(f.name, f.bytes.data(), f.bytes.size())) return 1;
  return 0;
}
