# The libraries the bench builds on, as targets the folders link: morvaltine_json
# (nlohmann/json) and morvaltine_cli11 (CLI11). Natively they are Debian's packages;
# the cross builds use the same header-only copies, seen through their own folders only
# so that no other host header leaks in.
add_library(morvaltine_json INTERFACE)
add_library(morvaltine_cli11 INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(sysinc ${CMAKE_BINARY_DIR}/sysinc)
  file(MAKE_DIRECTORY ${sysinc})
  foreach(lib nlohmann CLI)
    if(NOT EXISTS ${sysinc}/${lib})
      file(CREATE_LINK /usr/include/${lib} ${sysinc}/${lib} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(morvaltine_json SYSTEM INTERFACE ${sysinc})
  target_include_directories(morvaltine_cli11 SYSTEM INTERFACE ${sysinc})
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 REQUIRED)
  target_link_libraries(morvaltine_json INTERFACE nlohmann_json::nlohmann_json)
  target_link_libraries(morvaltine_cli11 INTERFACE CLI11::CLI11)
endif()
