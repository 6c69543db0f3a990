# cmake -DWEB=web -DOUT=web_files.cpp [-DDEPFILE=web_files.cpp.d] -P embed_web.cmake
# The preview page's files as C++ byte arrays for `serve` (bench/serve/web_files.h):
# every file of web/, at /NAME, index.html at /. A part the page adds (a script named
# in index.html) is served without a change here.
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
foreach(name ${names})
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
  file(READ ${WEB}/${name} hex HEX)
  list(APPEND read ${WEB}/${name})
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
file(RENAME ${OUT}.tmp ${OUT})
if(DEPFILE)
  include(${CMAKE_CURRENT_LIST_DIR}/write_depfile.cmake)
  morvaltine_write_depfile(${DEPFILE} ${OUT} ${read})
endif()
