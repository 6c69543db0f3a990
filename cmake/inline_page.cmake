# cmake -DWEB=web -DCORE=morvaltine-core.js -DOUT=index.html [-DDEPFILE=index.html.d] -P inline_page.cmake
# The static page: web/index.html with its style sheet, its script and its icon
# inlined, and the page's core (the WebAssembly inside) before the script. One file
# that runs from the file system, loading nothing.
foreach(name index.html preview.css preview.js favicon.svg)
  if(NOT EXISTS ${WEB}/${name})
    message(FATAL_ERROR "inline_page: no ${WEB}/${name}")
  endif()
endforeach()
file(READ ${WEB}/index.html page)
file(READ ${WEB}/preview.css css)
file(READ ${WEB}/preview.js script)
file(READ ${WEB}/favicon.svg icon)
file(READ ${CORE} core)

# Inside a script element only "</script" can end it early.
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "</script" "<\\/script" core "${core}")
string(REPLACE "</style" "<\\/style" css "${css}")

# The icon as a data URL: the few characters that cannot stand in it, escaped.
string(STRIP "${icon}" icon)
foreach(pair "%;%25" "#;%23" "<;%3C" ">;%3E" "\";%22" "\n;%0A")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()

# (a function, not a macro: the texts must not be read again as CMake code)
function(put what with_variable)
  string(FIND "${page}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "inline_page: web/index.html has no ${what}")
  endif()
  string(REPLACE "${what}" "${${with_variable}}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()
set(style_element "<style>\n${css}</style>")
set(icon_href "href=\"data:image/svg+xml,${icon}\"")
set(script_elements "<script>\n${core}</script>\n<script>\n${script}</script>")
put("<link rel=\"stylesheet\" href=\"preview.css\">" style_element)
put("href=\"favicon.svg\"" icon_href)
put("<script src=\"preview.js\"></script>" script_elements)

get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
if(DEPFILE)
  include(${CMAKE_CURRENT_LIST_DIR}/write_depfile.cmake)
  morvaltine_write_depfile(${DEPFILE} ${OUT} ${WEB}/index.html ${WEB}/preview.css ${WEB}/preview.js
                           ${WEB}/favicon.svg ${CORE})
endif()
