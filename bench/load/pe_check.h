/*
** What the Windows loader reads of a 32-bit PE library, checked before LoadLibrary:
** the headers, the section table and the data directories (exports, imports,
** resources, base relocations and the rest), each inside the file and consistent,
** every walk bounded. Pure logic over the file's bytes, so it is tested natively.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bench {

/* Empty when the loader may be handed these bytes; else why not, as a clause for
   "cannot load module FILE: ...". Code the library runs once loaded is its own. */
std::string pe_problem(std::span<const uint8_t> file);

}  // namespace bench
