# One CGI program: its library NAME_core of the given sources (everything but
# main.cpp, so that the tests and the benchmarks link it), linked PUBLIC with
# the given libraries; the executable NAME of main.cpp (with the C++ runtime
# linked in, but in the sanitizer build); and its install rule into
# VEXO_CGI_DIR.
#
#   vexo_add_program(NAME SOURCES <source>... LIBS <library>...)
function(vexo_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_core STATIC ${ARG_SOURCES})
  target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC ${ARG_LIBS})
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  if(NOT VEXO_SANITIZE)
    # A process answers one request: the C++ runtime linked in saves the
    # loader's symbol binding at every start.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${VEXO_CGI_DIR})
endfunction()
