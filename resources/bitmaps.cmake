# The bitmap set. Placeholder until the art lands: an empty table natively, no
# bitmap resources on Windows.
if(MORVALTINE_WIN32)
  set(MORVALTINE_BITMAP_SOURCES)
else()
  set(MORVALTINE_BITMAP_SOURCES ${CMAKE_SOURCE_DIR}/resources/empty_table.cpp)
endif()
