# cmake -DWEB=web [-DCORE=morvaltine-core.js] [-DINSTALL=morvaltine-install.js] -DOUT=web_files.cpp
#       [-DDEPFILE=web_files.cpp.d] -P embed_web.cmake
# The preview page's files as C++ byte arrays for `serve` (bench/serve/web_files.h):
# every file of web/, at /NAME, index.html at /. A part the page adds (a script named
# in index.html) is served without a change here. The page's WebAssembly core, CORE,
# goes in at /morvaltine-core.js when it exists (the panel view loads it); when it
# does not, the page is served without it. So does the install part, INSTALL (the
# zip library and the Windows module), at /morvaltine-install.js, when it is not empty.
set(types
  "html|text/html\; charset=utf-8"
  "js|text/javascript\; charset=utf-8"
  "css|text/css\; charset=utf-8"
  "svg|image/svg+xml")
file(GLOB names RELATIVE ${WEB} ${WEB}/*)
list(SORT names)
set(arrays "")
set(rows "")
set(read ${WEB}) # (the folder: a file added to it makes the embedding run again)
set(n 0)
set(sources "")
foreach(name ${names})
  list(APPEND sources ${WEB}/${name})
endforeach()
if(CORE)
  # (in the depfile even while it is missing: the build that makes it embeds it)
  list(APPEND read ${CORE})
  if(EXISTS ${CORE})
    list(APPEND names morvaltine-core.js) # (the name the page asks for, whatever CORE's)
    list(APPEND sources ${CORE})
  endif()
endif()
if(INSTALL)
  list(APPEND read ${INSTALL})
  if(EXISTS ${INSTALL})
    file(SIZE ${INSTALL} install_size)
    if(install_size GREATER 0)
      list(APPEND names morvaltine-install.js)
      list(APPEND sources ${INSTALL})
    endif()
  endif()
endif()
foreach(name path IN ZIP_LISTS names sources)
  string(REGEX MATCH "[^.]+$" extension "${name}")
  set(type "")
  foreach(entry ${types})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 ext)
    if(ext STREQUAL extension)
      list(GET parts 1 type)
    endif()
  endforeach()
  if(type STREQUAL "")
    continue() # (editors' backups and the like are not the page's)
  endif()
  set(route "/${name}")
  if(name STREQUAL "index.html")
    set(route "/")
  endif()
  file(READ ${path} hex HEX)
  list(APPEND read ${path})
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']*',){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "constexpr char kFile${n}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND rows "    {\"${route}\", \"${type}\", {kFile${n}, ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(source "/* The preview page's files, written by cmake/embed_web.cmake from web/. Do not edit. */
#include \"bench/serve/web_files.h\"

namespace bench::serve {

namespace {
${arrays}
constexpr WebFile kWebFiles[] = {
${rows}};
}  // namespace

std::span<const WebFile> web_files() { return kWebFiles; }

}  // namespace bench::serve
")
file(WRITE ${OUT}.tmp "${source}")
# (the same bytes leave the file and what is built on it as they were)
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
if(DEPFILE)
  include(${CMAKE_CURRENT_LIST_DIR}/write_depfile.cmake)
  morvaltine_write_depfile(${DEPFILE} ${OUT} ${read})
endif()
