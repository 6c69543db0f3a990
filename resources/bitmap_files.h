/*
** What the generator writes for each build: the native bitmap table as C++
** source, or the bitmap files and resource script windres compiles on Windows.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct OutputFile {
  std::string name; /* a bare file name: the generated files carry no paths */
  std::vector<uint8_t> bytes;
};

/* Source of MorvaltineBitmaps: one row per bitmap, by identifier, ending with {0, 0, nullptr}. */
std::string native_table_source();

/* 0xNNNN.bmp for each bitmap (file header + DIB), then bitmaps.rc naming them. */
std::vector<OutputFile> win32_files();

}  // namespace art
