# The gauge module: Morvaltine.gau for Windows, Morvaltine.so natively. Plain data
# and free functions; no exceptions, no RTTI, no static constructors.

set(MORVALTINE_MODULE_SOURCES
  module/gauge.cpp
  displays/service_callback.cpp
  displays/frequency_readouts.cpp
  displays/numeric_readouts.cpp
  displays/annunciators.cpp
  displays/course_needles.cpp
  panel/element_tree.cpp
  controls/mouse_map.cpp
  controls/mouse_functions.cpp
)
# The page's build (cmake/web.cmake) takes the sources and builds the rest itself.
if(EMSCRIPTEN)
  return()
endif()

# The bitmaps: MORVALTINE_BITMAP_SOURCES, a table natively, a resource script on Windows.
include(resources/bitmaps.cmake)

set(MORVALTINE_MODULE_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

if(MORVALTINE_WIN32)
  # The shipped file: only KERNEL32, USER32, WINMM and msvcrt imports, no C++ runtime,
  # no start-up code, entry point DllEntryPoint, fixed timestamps.
  enable_language(RC)
  add_library(morvaltine_module SHARED ${MORVALTINE_MODULE_SOURCES} module/version.rc
              ${MORVALTINE_BITMAP_SOURCES} module/Morvaltine.def)
  set_target_properties(morvaltine_module PROPERTIES OUTPUT_NAME Morvaltine PREFIX "" SUFFIX ".gau"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_compile_options(morvaltine_module PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${MORVALTINE_WARNINGS} ${MORVALTINE_MODULE_FLAGS}
    -O2 -fno-asynchronous-unwind-tables -fno-stack-protector -fno-ident>)
  # The map file keeps the symbol addresses the stripped file lacks; the PE checks
  # read the entry point's symbol from it.
  target_link_options(morvaltine_module PRIVATE
    -nostdlib -Wl,-e,_DllEntryPoint@12 -Wl,--no-insert-timestamp -Wl,--enable-stdcall-fixup -s
    -Wl,-Map,${CMAKE_BINARY_DIR}/bin/Morvaltine.map)
  set_property(TARGET morvaltine_module APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${CMAKE_BINARY_DIR}/bin/Morvaltine.map)
  target_link_libraries(morvaltine_module PRIVATE msvcrt user32 winmm gcc)
  set_target_properties(morvaltine_module PROPERTIES LINKER_LANGUAGE CXX)
  # No import library for a gauge.
  set_target_properties(morvaltine_module PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(morvaltine_module PRIVATE ${CMAKE_SOURCE_DIR})
else()
  # The same code as an object library for the tests, and as a shared module for the bench.
  add_library(morvaltine_module_code OBJECT ${MORVALTINE_MODULE_SOURCES} host/platform_native.cpp
              host/platform_format.cpp)
  target_include_directories(morvaltine_module_code PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_module_code PRIVATE ${MORVALTINE_WARNINGS} ${MORVALTINE_MODULE_FLAGS})
  set_target_properties(morvaltine_module_code PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(morvaltine_module MODULE $<TARGET_OBJECTS:morvaltine_module_code> ${MORVALTINE_BITMAP_SOURCES})
  target_include_directories(morvaltine_module PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(morvaltine_module PROPERTIES OUTPUT_NAME Morvaltine PREFIX "" SUFFIX ".so"
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(morvaltine_module PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(morvaltine_module PRIVATE ${CMAKE_DL_LIBS})
endif()
