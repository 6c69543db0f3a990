# cmake -DNODE=node -DMODULE=Morvaltine.gau -DFFLATE=node_modules/fflate -DOUT=morvaltine-install.js
#       [-DOPTIONAL=ON] [-DDEPFILE=morvaltine-install.js.d] -P embed_install.cmake
# The page's install part (cmake/pack_install.mjs): the zip library and the shipped
# module, deflated. The static page must have it: without the module the build stops
# and says how to make it. The served page (OPTIONAL) goes without: the part is then
# an empty file, which embed_web.cmake leaves out, and the next build that finds the
# module makes it (the module is in the depfile while it is missing).
set(umd ${FFLATE}/umd/index.js)
set(read ${MODULE} ${umd} ${FFLATE}/package.json ${CMAKE_CURRENT_LIST_DIR}/pack_install.mjs)
if(NOT EXISTS ${umd})
  message(FATAL_ERROR "embed_install: ${umd} is missing: the page's zip library is installed by scripts/install-deps")
endif()
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
if(EXISTS ${MODULE})
  execute_process(COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/pack_install.mjs ${MODULE} ${umd} ${OUT}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "embed_install: packing ${MODULE} failed (${failed})")
  endif()
elseif(OPTIONAL)
  set(size 1)
  if(EXISTS ${OUT})
    file(SIZE ${OUT} size)
  endif()
  if(size GREATER 0) # (an empty part left as it is leaves the page's embedding alone)
    file(WRITE ${OUT} "")
  endif()
else()
  message(FATAL_ERROR "embed_install: ${MODULE} is missing: the page carries the Windows module, "
                      "so build it first (make gau, or cmake --build --preset win32)")
endif()
if(DEPFILE)
  include(${CMAKE_CURRENT_LIST_DIR}/write_depfile.cmake)
  morvaltine_write_depfile(${DEPFILE} ${OUT} ${read})
endif()
