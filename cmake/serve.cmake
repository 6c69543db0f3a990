# The live preview, `morvaltine-bench serve` (native only). Included after bench.cmake:
# it adds the server to the morvaltine_bench target. The server is libmicrohttpd on
# one epoll thread; the tests talk to it with cpp-httplib's client.
if(NOT MORVALTINE_WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
  find_package(Threads REQUIRED)

  # The page's files (web/), embedded.
  set(web_files_source ${CMAKE_BINARY_DIR}/generated/web/web_files.cpp)
  set(web_file_inputs ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/preview.js
      ${CMAKE_SOURCE_DIR}/web/preview.css ${CMAKE_SOURCE_DIR}/web/favicon.svg
      ${CMAKE_SOURCE_DIR}/web/panel_view.js ${CMAKE_SOURCE_DIR}/web/panel_view.css)
  add_custom_command(
    OUTPUT ${web_files_source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/web
    COMMAND ${CMAKE_COMMAND} -DWEB=${CMAKE_SOURCE_DIR}/web -DOUT=${web_files_source}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
    DEPENDS ${web_file_inputs} ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
    COMMENT "Embedding the preview page"
    VERBATIM)

  add_library(morvaltine_serve STATIC bench/serve/serve.cpp bench/serve/page_state.cpp ${web_files_source})
  target_include_directories(morvaltine_serve PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(morvaltine_serve PRIVATE ${MORVALTINE_WARNINGS})
  target_link_libraries(morvaltine_serve PUBLIC morvaltine_bench_core morvaltine_render PkgConfig::MHD
                        Threads::Threads)

  target_link_libraries(morvaltine_bench PRIVATE morvaltine_serve)
  target_compile_definitions(morvaltine_bench PRIVATE MORVALTINE_HAVE_SERVE=1)
endif()
