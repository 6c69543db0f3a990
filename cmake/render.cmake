# The renderer, its text and the PNG writer (native only): Frames into pictures.
if(NOT MORVALTINE_WIN32)
  find_package(Freetype REQUIRED)
  find_package(Fontconfig REQUIRED)
  find_package(PNG REQUIRED)

  add_library(morvaltine_render STATIC
    bench/renderer.cpp
    bench/text.cpp
    bench/png.cpp
  )
  target_include_directories(morvaltine_render PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_render PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(morvaltine_render PUBLIC Freetype::Freetype Fontconfig::Fontconfig PNG::PNG)
endif()
