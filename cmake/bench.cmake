# The gauge bench: the substitute host.
set(MORVALTINE_BENCH_CORE_SOURCES
  ${MORVALTINE_PORTABLE_CORE_SOURCES}
  bench/load/module_file.cpp
  bench/load/files.cpp
  bench/load/panel_files.cpp
  bench/cli/commands.cpp
)
if(MORVALTINE_WIN32)
  # Header-only Debian libraries, seen through their own folders only.
  set(MORVALTINE_SYSINC ${CMAKE_BINARY_DIR}/sysinc)
  file(MAKE_DIRECTORY ${MORVALTINE_SYSINC})
  foreach(lib nlohmann CLI)
    if(NOT EXISTS ${MORVALTINE_SYSINC}/${lib})
      file(CREATE_LINK /usr/include/${lib} ${MORVALTINE_SYSINC}/${lib} SYMBOLIC)
    endif()
  endforeach()
endif()

add_library(morvaltine_bench_core STATIC ${MORVALTINE_BENCH_CORE_SOURCES})
target_include_directories(morvaltine_bench_core PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(morvaltine_bench_core SYSTEM PRIVATE ${MORVALTINE_STB_DIR})
target_compile_options(morvaltine_bench_core PRIVATE ${MORVALTINE_WARNINGS})
if(MORVALTINE_WIN32)
  target_include_directories(morvaltine_bench_core SYSTEM PUBLIC ${MORVALTINE_SYSINC})
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 REQUIRED)
  target_link_libraries(morvaltine_bench_core PUBLIC nlohmann_json::nlohmann_json CLI11::CLI11 ${CMAKE_DL_LIBS})
endif()

add_executable(morvaltine_bench bench/cli/main.cpp bench/cli/bitmaps_command.cpp bench/cli/panel_command.cpp)
set_target_properties(morvaltine_bench PROPERTIES OUTPUT_NAME morvaltine-bench ENABLE_EXPORTS ON)
target_compile_options(morvaltine_bench PRIVATE ${MORVALTINE_WARNINGS})
target_link_libraries(morvaltine_bench PRIVATE morvaltine_bench_core)
if(MORVALTINE_WIN32)
  target_link_options(morvaltine_bench PRIVATE -static)
else()
  # Pictures: render, frame --png, png in scenarios, the bitmaps contact sheet.
  target_sources(morvaltine_bench PRIVATE bench/render/pictures.cpp)
  target_link_libraries(morvaltine_bench PRIVATE morvaltine_render)
  target_compile_definitions(morvaltine_bench PRIVATE MORVALTINE_HAVE_PICTURES=1)
  target_link_libraries(morvaltine_bench PRIVATE morvaltine_contact_sheet)
  target_compile_definitions(morvaltine_bench PRIVATE MORVALTINE_HAVE_CONTACT_SHEET=1)
endif()
# The bench loads the module built beside it.
add_dependencies(morvaltine_bench morvaltine_module)
