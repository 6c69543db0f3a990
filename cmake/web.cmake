# The static page (emscripten): the module's own sources compiled to WebAssembly and
# linked into the bench's portable core and the renderer, then inlined with the page
# (web/) into one file that runs from the file system: build/web/index.html.

set(MORVALTINE_WEB_DIR ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "Where the static page goes")
# clang's spelling of the warnings: it has no -Wrestrict to silence
set(MORVALTINE_WEB_WARNINGS ${MORVALTINE_WARNINGS})
list(REMOVE_ITEM MORVALTINE_WEB_WARNINGS -Wno-restrict)
# (the session keeps the Windows sound slot in fields unused elsewhere)
list(APPEND MORVALTINE_WEB_WARNINGS -Wno-unused-private-field)

# The bitmap and glyph tables come from programs that run here, built with the
# host's compiler as the Windows build builds its bitmap generator.
find_program(MORVALTINE_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(MORVALTINE_HOST_PKG_CONFIG NAMES pkg-config REQUIRED NO_CMAKE_FIND_ROOT_PATH)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH
          ${MORVALTINE_HOST_PKG_CONFIG} --cflags --libs freetype2 fontconfig
  OUTPUT_VARIABLE host_font_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
if(NOT found EQUAL 0)
  message(FATAL_ERROR "pkg-config finds no freetype2 and fontconfig for the glyph table")
endif()
separate_arguments(host_font_flags UNIX_COMMAND "${host_font_flags}")

set(host_dir ${CMAKE_BINARY_DIR}/host)
set(bitmap_table ${CMAKE_BINARY_DIR}/generated/bitmaps/packed_bitmaps.cpp)
set(glyph_table ${CMAKE_BINARY_DIR}/generated/glyphs/glyph_table.cpp)
file(GLOB art_headers ${CMAKE_SOURCE_DIR}/resources/*.h)
# The bitmaps as every build draws them, packed for the page (bench/web/packed_bitmaps.h).
add_custom_command(
  OUTPUT ${host_dir}/pack_bitmaps
  COMMAND ${CMAKE_COMMAND} -E make_directory ${host_dir}
  COMMAND ${MORVALTINE_HOST_CXX} -std=c++20 -O2 -ffp-contract=off -I${CMAKE_SOURCE_DIR}
          ${MORVALTINE_ART_SOURCES} ${CMAKE_SOURCE_DIR}/bench/web/pack_bitmaps.cpp -o ${host_dir}/pack_bitmaps
  DEPENDS ${MORVALTINE_ART_SOURCES} ${CMAKE_SOURCE_DIR}/bench/web/pack_bitmaps.cpp ${art_headers}
  COMMENT "Building pack_bitmaps with the host compiler"
  VERBATIM)
add_custom_command(
  OUTPUT ${bitmap_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/bitmaps
  COMMAND ${host_dir}/pack_bitmaps ${bitmap_table}
  DEPENDS ${host_dir}/pack_bitmaps
  COMMENT "Drawing and packing the bitmaps"
  VERBATIM)
set(glyph_sources ${CMAKE_SOURCE_DIR}/bench/render/make_glyphs.cpp ${CMAKE_SOURCE_DIR}/bench/render/freetype_faces.cpp)
add_custom_command(
  OUTPUT ${host_dir}/make_glyphs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${host_dir}
  COMMAND ${MORVALTINE_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${glyph_sources} ${host_font_flags}
          -o ${host_dir}/make_glyphs
  DEPENDS ${glyph_sources} ${CMAKE_SOURCE_DIR}/bench/render/freetype_faces.h
          ${CMAKE_SOURCE_DIR}/bench/render/glyph_table.h ${CMAKE_SOURCE_DIR}/bench/core/error.h
  COMMENT "Building make_glyphs with the host compiler"
  VERBATIM)
add_custom_command(
  OUTPUT ${glyph_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/glyphs
  COMMAND ${host_dir}/make_glyphs ${glyph_table}
  DEPENDS ${host_dir}/make_glyphs
  COMMENT "Rasterising the glyph table"
  VERBATIM)

# The module, as in the other builds: no exceptions, no RTTI, no static constructors.
add_library(morvaltine_web_module OBJECT ${MORVALTINE_MODULE_SOURCES} host/platform_web.cpp ${bitmap_table})
target_include_directories(morvaltine_web_module PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(morvaltine_web_module PRIVATE ${MORVALTINE_WEB_WARNINGS}
                       -fno-exceptions -fno-rtti -fno-threadsafe-statics -O3)

# The bench's portable core and the renderer. Exceptions are WebAssembly's own.
set(MORVALTINE_SYSINC ${CMAKE_BINARY_DIR}/sysinc)
file(MAKE_DIRECTORY ${MORVALTINE_SYSINC})
if(NOT EXISTS ${MORVALTINE_SYSINC}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${MORVALTINE_SYSINC}/nlohmann SYMBOLIC)
endif()
add_executable(morvaltine_web_core
  ${MORVALTINE_PORTABLE_CORE_SOURCES}
  bench/render/renderer.cpp
  bench/render/text.cpp
  bench/render/glyph_table.cpp
  ${glyph_table}
  bench/panelcfg/compose.cpp
  bench/web/linked_module.cpp
  bench/web/page_core.cpp
  bench/web/panel_exports.cpp
  $<TARGET_OBJECTS:morvaltine_web_module>)
target_include_directories(morvaltine_web_core PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(morvaltine_web_core SYSTEM PRIVATE ${MORVALTINE_SYSINC} ${MORVALTINE_STB_DIR})
set(web_flags -O3 -fwasm-exceptions)
target_compile_options(morvaltine_web_core PRIVATE ${MORVALTINE_WEB_WARNINGS} ${web_flags})
set(web_exports _mv_start _mv_press _mv_release _mv_set_variable _mv_set_overlay _mv_tick _mv_pixels
    _mv_state _mv_check_scenario _mv_journal _mv_load_scenario _mv_frames_and_renders _malloc _free)
# the panel view (bench/web/panel_exports.cpp)
list(APPEND web_exports _mv_panel_begin _mv_panel_add_file _mv_panel_open _mv_panel_show _mv_panel_width
     _mv_panel_height _mv_panel_draw _mv_panel_point _mv_panel_place _mv_panel_json _mv_panel_text
     _mv_panel_text_size)
string(REPLACE ";" "," web_exports "${web_exports}")
# One script with the WebAssembly inside: it loads from file:// without a fetch.
target_link_options(morvaltine_web_core PRIVATE ${web_flags}
  -sMODULARIZE=1 -sEXPORT_NAME=MorvaltineCore -sSINGLE_FILE=1 -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=[${web_exports}]
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8])
set_target_properties(morvaltine_web_core PROPERTIES OUTPUT_NAME morvaltine-core SUFFIX ".js")

# The page: web/ with the core, the style sheet, the script and the icon inlined.
set(web_inputs ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/preview.css
    ${CMAKE_SOURCE_DIR}/web/preview.js ${CMAKE_SOURCE_DIR}/web/favicon.svg
    ${CMAKE_SOURCE_DIR}/web/panel_view.js ${CMAKE_SOURCE_DIR}/web/panel_view.css)
add_custom_command(
  OUTPUT ${MORVALTINE_WEB_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -DWEB=${CMAKE_SOURCE_DIR}/web -DCORE=$<TARGET_FILE:morvaltine_web_core>
          -DOUT=${MORVALTINE_WEB_DIR}/index.html -P ${CMAKE_SOURCE_DIR}/cmake/inline_page.cmake
  DEPENDS morvaltine_web_core ${web_inputs} ${CMAKE_SOURCE_DIR}/cmake/inline_page.cmake
  COMMENT "Writing the static page build/web/index.html"
  VERBATIM)
add_custom_target(morvaltine_web ALL DEPENDS ${MORVALTINE_WEB_DIR}/index.html)
