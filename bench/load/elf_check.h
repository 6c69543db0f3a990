/*
** What the system loader reads of an ELF shared library, checked before the file is
** handed to it: the header, the program headers, the dynamic section and the tables it
** points at (strings, symbols, hash tables, relocations, version tables, init and fini
** functions), each inside the file and consistent with the others. The loader trusts
** all of it, so a damaged word there faults inside dlopen instead of failing.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bench {

/* Empty when the loader may be handed these bytes (a library of this process's own
   class and machine); else why not, as a clause for "cannot load module FILE: ...".
   Code the library runs once loaded is its own: this says nothing of what it does. */
std::string elf_problem(std::span<const uint8_t> file);

}  // namespace bench
