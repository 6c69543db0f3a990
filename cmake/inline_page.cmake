# cmake -DWEB=web -DCORE=morvaltine-core.js -DINSTALL=morvaltine-install.js -DOUT=index.html
#       [-DDEPFILE=index.html.d] -P inline_page.cmake
# The static page: web/index.html with its style sheet, its scripts and its icon
# inlined, and the page's core (the WebAssembly inside) and its install part (the zip
# library and the shipped module, cmake/embed_install.cmake) before the scripts. One
# file that runs from the file system, loading nothing. The scripts are the ones
# index.html names, joined in its order into one element where the first stood.
file(READ ${WEB}/index.html page)
file(READ ${CORE} core)
file(READ ${INSTALL} install)
set(read ${WEB}/index.html ${CORE} ${INSTALL})

# (a function, not a macro: the texts must not be read again as CMake code)
function(read_part name out)
  if(NOT EXISTS ${WEB}/${name})
    message(FATAL_ERROR "inline_page: web/index.html names ${name}, which web/ does not have")
  endif()
  file(READ ${WEB}/${name} text)
  set(${out} "${text}" PARENT_SCOPE)
  set(read ${read} ${WEB}/${name} PARENT_SCOPE)
endfunction()
function(put what with_variable)
  string(FIND "${page}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "inline_page: web/index.html has no ${what}")
  endif()
  string(REPLACE "${what}" "${${with_variable}}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

read_part(preview.css css)
read_part(panel_view.css panel_css)
read_part(favicon.svg icon)

# Inside a script element only "</script" can end it early.
string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>\n?" tags "${page}")
if(NOT tags)
  message(FATAL_ERROR "inline_page: web/index.html names no script")
endif()
# A comment on lines of its own is dropped from a script (the served page keeps
# its files as they are): a line that starts a comment outside one is one in
# these scripts, which hold no text spanning lines. Twice: two comments in a row
# share the line end between them.
set(comment_lines "\n[ \t]*/\\*[^*]*\\*+([^/*][^*]*\\*+)*/[ \t]*\n")
set(joined "")
foreach(tag ${tags})
  string(REGEX REPLACE "<script src=\"([^\"]+)\"></script>\n?" "\\1" name "${tag}")
  read_part(${name} part)
  string(PREPEND part "\n")
  string(REGEX REPLACE "${comment_lines}" "\n" part "${part}")
  string(REGEX REPLACE "${comment_lines}" "\n" part "${part}")
  string(APPEND joined "/* ---- ${name} ---- */${part}")
  string(REPLACE "${tag}" "" page "${page}")
endforeach()
string(REPLACE "</script" "<\\/script" joined "${joined}")
string(REPLACE "</script" "<\\/script" core "${core}")
string(REPLACE "</script" "<\\/script" install "${install}")
string(REPLACE "</style" "<\\/style" css "${css}")
string(REPLACE "</style" "<\\/style" panel_css "${panel_css}")
string(FIND "${page}" "</body>" body_end)
if(body_end EQUAL -1)
  message(FATAL_ERROR "inline_page: web/index.html has no </body>")
endif()
string(REPLACE "</body>" "<script>\n${core}</script>\n<script>\n${install}</script>\n<script>\n${joined}</script>\n</body>"
       page "${page}")

# The icon as a data URL: the few characters that cannot stand in it, escaped.
string(STRIP "${icon}" icon)
foreach(pair "%;%25" "#;%23" "<;%3C" ">;%3E" "\";%22" "\n;%0A")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()

set(style_element "<style>\n${css}</style>")
set(icon_href "href=\"data:image/svg+xml,${icon}\"")
put("<link rel=\"stylesheet\" href=\"preview.css\">" style_element)
set(panel_style_element "<style>\n${panel_css}</style>")
put("<link rel=\"stylesheet\" href=\"panel_view.css\">" panel_style_element)
put("href=\"favicon.svg\"" icon_href)

get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
if(DEPFILE)
  include(${CMAKE_CURRENT_LIST_DIR}/write_depfile.cmake)
  morvaltine_write_depfile(${DEPFILE} ${OUT} ${read})
endif()
