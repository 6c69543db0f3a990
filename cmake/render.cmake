# The renderer, its text and the PNG writer (native only): Frames into pictures.
if(NOT MORVALTINE_WIN32)
  find_package(Freetype REQUIRED)
  find_package(Fontconfig REQUIRED)
  find_package(PNG REQUIRED)

  add_library(morvaltine_render STATIC
    bench/render/renderer.cpp
    bench/render/text.cpp
    bench/render/png.cpp
    bench/render/golden.cpp
  )
  target_include_directories(morvaltine_render PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_render PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(morvaltine_render PUBLIC Freetype::Freetype Fontconfig::Fontconfig PNG::PNG)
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
