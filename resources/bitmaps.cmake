# The bitmap set: drawn by code at build time. morvaltine_art is the drawing library
# (tests, bench); MORVALTINE_BITMAP_SOURCES is what the module compiles: the generated
# table natively, the generated resource script on Windows.
# No fused multiply-add and no x87: the same pixels whatever compiler draws them.
set(MORVALTINE_ART_FLAGS -ffp-contract=off)
if(MORVALTINE_WIN32)
  list(APPEND MORVALTINE_ART_FLAGS -msse2 -mfpmath=sse)
endif()

add_library(morvaltine_art STATIC ${MORVALTINE_ART_SOURCES})
target_include_directories(morvaltine_art PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(morvaltine_art PRIVATE ${MORVALTINE_WARNINGS} ${MORVALTINE_ART_FLAGS})

set(MORVALTINE_BITMAP_DIR ${CMAKE_BINARY_DIR}/generated/bitmaps)
set(MORVALTINE_BITMAP_IDS
  0x1100 0x1101 0x1102 0x1103 0x1200 0x1201 0x1202 0x1203 0x1300 0x1301
  0x1400 0x1800 0x1801 0x2000 0x2001 0x2200 0x2201 0x2400)

if(MORVALTINE_WIN32)
  # The cross compiler's programs cannot run here, so the generator is built with the host's.
  find_program(MORVALTINE_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(host_tool ${CMAKE_BINARY_DIR}/host/make_bitmaps)
  add_custom_command(
    OUTPUT ${host_tool}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${MORVALTINE_HOST_CXX} -std=c++20 -O2 -ffp-contract=off -I${CMAKE_SOURCE_DIR}
            ${MORVALTINE_ART_SOURCES} ${CMAKE_SOURCE_DIR}/resources/make_bitmaps.cpp -o ${host_tool}
    DEPENDS ${MORVALTINE_ART_SOURCES} ${CMAKE_SOURCE_DIR}/resources/make_bitmaps.cpp
            ${CMAKE_SOURCE_DIR}/resources/art_parts.h ${CMAKE_SOURCE_DIR}/resources/bitmap_files.h
            ${CMAKE_SOURCE_DIR}/resources/bitmap_set.h ${CMAKE_SOURCE_DIR}/resources/canvas.h
            ${CMAKE_SOURCE_DIR}/resources/pixel_font.h ${CMAKE_SOURCE_DIR}/resources/dib.h
    COMMENT "Building make_bitmaps with the host compiler"
    VERBATIM)
  set(bmp_files)
  foreach(id ${MORVALTINE_BITMAP_IDS})
    list(APPEND bmp_files ${MORVALTINE_BITMAP_DIR}/${id}.bmp)
  endforeach()
  add_custom_command(
    OUTPUT ${MORVALTINE_BITMAP_DIR}/bitmaps.rc ${bmp_files}
    COMMAND ${host_tool} ${MORVALTINE_BITMAP_DIR} win32
    DEPENDS ${host_tool}
    COMMENT "Drawing the bitmaps"
    VERBATIM)
  # windres looks for the bitmap files through the include path; the script names them bare.
  set_source_files_properties(${MORVALTINE_BITMAP_DIR}/bitmaps.rc PROPERTIES
    INCLUDE_DIRECTORIES ${MORVALTINE_BITMAP_DIR} OBJECT_DEPENDS "${bmp_files}")
  set(MORVALTINE_BITMAP_SOURCES ${MORVALTINE_BITMAP_DIR}/bitmaps.rc)
else()
  add_executable(make_bitmaps ${CMAKE_SOURCE_DIR}/resources/make_bitmaps.cpp)
  target_link_libraries(make_bitmaps PRIVATE morvaltine_art)
  target_compile_options(make_bitmaps PRIVATE ${MORVALTINE_WARNINGS})
  add_custom_command(
    OUTPUT ${MORVALTINE_BITMAP_DIR}/bitmap_table.cpp
    COMMAND make_bitmaps ${MORVALTINE_BITMAP_DIR} native
    DEPENDS make_bitmaps
    COMMENT "Drawing the bitmaps"
    VERBATIM)
  set(MORVALTINE_BITMAP_SOURCES ${MORVALTINE_BITMAP_DIR}/bitmap_table.cpp)
endif()

# The bench's contact sheet of a bitmap set, in the art's lettering.
add_library(morvaltine_contact_sheet STATIC ${CMAKE_SOURCE_DIR}/bench/render/contact_sheet.cpp)
target_link_libraries(morvaltine_contact_sheet PUBLIC morvaltine_art)
target_compile_options(morvaltine_contact_sheet PRIVATE ${MORVALTINE_WARNINGS})
