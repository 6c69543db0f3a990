# The renderer, its text and the PNG writer (native only): Frames into pictures.
if(NOT MORVALTINE_WIN32)
  find_package(Freetype REQUIRED)
  find_package(Fontconfig REQUIRED)
  find_package(PNG REQUIRED)

  # The glyph table: the text styles rasterised by FreeType at build time, the same
  # bytes for this renderer and the page's.
  add_library(morvaltine_freetype_faces STATIC bench/render/freetype_faces.cpp)
  target_include_directories(morvaltine_freetype_faces PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_freetype_faces PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(morvaltine_freetype_faces PUBLIC Freetype::Freetype Fontconfig::Fontconfig)
  add_executable(make_glyphs bench/render/make_glyphs.cpp)
  target_compile_options(make_glyphs PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(make_glyphs PRIVATE morvaltine_freetype_faces)
  set(MORVALTINE_GLYPH_TABLE ${CMAKE_BINARY_DIR}/generated/glyphs/glyph_table.cpp)
  add_custom_command(
    OUTPUT ${MORVALTINE_GLYPH_TABLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/glyphs
    COMMAND make_glyphs ${MORVALTINE_GLYPH_TABLE}
    DEPENDS make_glyphs
    COMMENT "Rasterising the glyph table"
    VERBATIM)

  add_library(morvaltine_render STATIC
    bench/render/renderer.cpp
    bench/render/text.cpp
    bench/render/glyph_table.cpp
    ${MORVALTINE_GLYPH_TABLE}
    bench/render/png.cpp
    bench/render/golden.cpp
    bench/panelcfg/compose.cpp
  )
  target_include_directories(morvaltine_render PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_render PRIVATE ${MORVALTINE_WARNINGS})
  set_source_files_properties(bench/render/text.cpp PROPERTIES COMPILE_DEFINITIONS MORVALTINE_HAVE_FREETYPE=1)
  target_link_libraries(morvaltine_render PUBLIC morvaltine_freetype_faces PNG::PNG)
endif()

# morvaltine-perf: Google Benchmark figures for a module frame, a render and a PNG.
# morvaltine_bench_core may be declared after this file; links resolve at generation.
if(NOT MORVALTINE_WIN32)
  find_package(benchmark REQUIRED)
  add_executable(morvaltine_perf bench/perf/perf_main.cpp bench/perf/allocation_counter.cpp
                               bench/perf/preview_attack.cpp)
  set_target_properties(morvaltine_perf PROPERTIES OUTPUT_NAME morvaltine-perf)
  target_compile_options(morvaltine_perf PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(morvaltine_perf PRIVATE morvaltine_render morvaltine_bench_core benchmark::benchmark)
  # It loads the module built beside it.
  add_dependencies(morvaltine_perf morvaltine_module morvaltine_bench)
endif()
