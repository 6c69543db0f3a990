# cmake -DWEB=web -DOUT=web_files.cpp [-DDEPFILE=web_files.cpp.d] -P embed_web.cmake
# The preview page's files as C++ byte arrays for `serve` (bench/serve/web_files.h).
set(files
  "index.html|/|text/html\; charset=utf-8"
  "preview.js|/preview.js|text/javascript\; charset=utf-8"
  "preview.css|/preview.css|text/css\; charset=utf-8"
  "favicon.svg|/favicon.svg|image/svg+xml"
  "panel_view.js|/panel_view.js|text/javascript\; charset=utf-8"
  "panel_view.css|/panel_view.css|text/css\; charset=utf-8")
set(arrays "")
set(rows "")
set(read "")
set(n 0)
foreach(entry ${files})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 route)
  list(GET parts 2 type)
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
