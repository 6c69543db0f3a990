# What the folders' lists share: how a part of the module is compiled, and the
# programs and scripts that run at build time to write sources.
#
#   morvaltine_module_part(NAME SOURCE...)
#   morvaltine_host_tool(NAME SOURCES SOURCE... [LIBS TARGET...] [HOST_FLAGS FLAG...] [HOST_PKG MODULE...])
#   morvaltine_generate(OUTPUT FILE (TOOL NAME [ARGS ARG...] | SCRIPT FILE [DEFINES NAME=VALUE...])
#                       [DEPENDS TARGET_OR_FILE...] COMMENT TEXT)

# A piece of the module: an object library compiled as this build compiles the module
# (no exceptions, no RTTI, no static constructors; the platform's own options below).
# module/ links the pieces into Morvaltine.gau, Morvaltine.so or the page's core.
function(morvaltine_module_part name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${MORVALTINE_MODULE_OPTIONS})
  if(NOT MORVALTINE_WIN32 AND NOT EMSCRIPTEN)
    # Natively the pieces go into a shared module and into the tests' binaries.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

# The host's compiler, for the programs a cross build runs while it builds.
if(CMAKE_CROSSCOMPILING)
  find_program(MORVALTINE_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  find_program(MORVALTINE_HOST_PKG_CONFIG NAMES pkg-config NO_CMAKE_FIND_ROOT_PATH)
endif()

# A program that runs at build time. Natively it is an ordinary executable linked with
# LIBS. A cross build cannot run what its compiler makes, so there the program is built
# with the host's compiler from SOURCES and the sources of LIBS, one object per source,
# each with the headers it included as its dependencies (the compiler's depfile);
# HOST_FLAGS are the compile options the LIBS would have given, HOST_PKG the
# pkg-config modules they would have linked.
function(morvaltine_host_tool name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;HOST_FLAGS;HOST_PKG" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${MORVALTINE_WARNINGS})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    set_property(GLOBAL PROPERTY MORVALTINE_TOOL_${name} ${name})
    return()
  endif()

  set(sources)
  foreach(source IN LISTS T_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  foreach(lib IN LISTS T_LIBS)
    get_target_property(lib_sources ${lib} SOURCES)
    get_target_property(lib_dir ${lib} SOURCE_DIR)
    foreach(source IN LISTS lib_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${lib_dir})
      list(APPEND sources ${source})
    endforeach()
  endforeach()

  set(cflags)
  set(ldflags)
  if(T_HOST_PKG)
    if(NOT MORVALTINE_HOST_PKG_CONFIG)
      message(FATAL_ERROR "${name} needs pkg-config on the host for ${T_HOST_PKG}")
    endif()
    # The host's packages, not the cross sysroot's.
    set(pkg ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH ${MORVALTINE_HOST_PKG_CONFIG})
    execute_process(COMMAND ${pkg} --cflags ${T_HOST_PKG} OUTPUT_VARIABLE cflags
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found_cflags)
    execute_process(COMMAND ${pkg} --libs ${T_HOST_PKG} OUTPUT_VARIABLE ldflags
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found_libs)
    if(NOT found_cflags EQUAL 0 OR NOT found_libs EQUAL 0)
      message(FATAL_ERROR "pkg-config finds no ${T_HOST_PKG} on the host for ${name}")
    endif()
    separate_arguments(cflags UNIX_COMMAND "${cflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  endif()

  set(dir ${CMAKE_BINARY_DIR}/host/${name}.dir)
  set(tool ${CMAKE_BINARY_DIR}/host/${name})
  set(objects)
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(object ${dir}/${relative}.o)
    cmake_path(GET object PARENT_PATH object_dir)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${MORVALTINE_HOST_CXX} -std=c++20 -O2 ${T_HOST_FLAGS} -I${CMAKE_SOURCE_DIR} ${cflags}
              -MD -MF ${object}.d -MT ${object} -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for ${name} with the host compiler"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${tool}
    COMMAND ${MORVALTINE_HOST_CXX} ${objects} ${ldflags} -o ${tool}
    DEPENDS ${objects}
    COMMENT "Linking ${name} with the host compiler"
    VERBATIM)
  set_property(GLOBAL PROPERTY MORVALTINE_TOOL_${name} ${tool})
endfunction()

# A source written at build time, by a program of morvaltine_host_tool (in the same
# folder) or by a CMake script. A script is given DEPFILE=FILE among its definitions
# and writes there the files it read, so that what it reads is listed only in it.
# DEPENDS: what else it needs first (a target whose file an argument names).
function(morvaltine_generate)
  cmake_parse_arguments(G "" "OUTPUT;TOOL;SCRIPT;COMMENT" "ARGS;DEFINES;DEPENDS" ${ARGN})
  cmake_path(GET G_OUTPUT PARENT_PATH out_dir)
  if(G_TOOL)
    get_property(tool GLOBAL PROPERTY MORVALTINE_TOOL_${G_TOOL})
    if(NOT tool)
      message(FATAL_ERROR "morvaltine_generate: no host tool ${G_TOOL}")
    endif()
    add_custom_command(
      OUTPUT ${G_OUTPUT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${tool} ${G_ARGS}
      DEPENDS ${tool} ${G_DEPENDS}
      COMMENT "${G_COMMENT}"
      VERBATIM)
  else()
    set(defines)
    foreach(define IN LISTS G_DEFINES)
      list(APPEND defines -D${define})
    endforeach()
    # (the depfile stays in the build tree, away from what is shipped)
    cmake_path(GET G_OUTPUT FILENAME name)
    set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.d)
    add_custom_command(
      OUTPUT ${G_OUTPUT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CMAKE_COMMAND} ${defines} -DDEPFILE=${depfile} -P ${G_SCRIPT}
      DEPENDS ${G_SCRIPT} ${G_DEPENDS}
      DEPFILE ${depfile}
      COMMENT "${G_COMMENT}"
      VERBATIM)
  endif()
endfunction()
