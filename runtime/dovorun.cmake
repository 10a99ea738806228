# What custom runtimes and "-output-obj" programs link against, installed in
# the library directory: the static runtime "libdovorun.lib" (the runtime,
# the shared code and the platform layer, without the built-in primitive
# table, which the bytecode linker generates for each such program, plus the
# virlarun program's main), and the runtime's headers, under "dovo/" and
# under the tree's own path that the headers use among themselves. The
# objects are compiled apart from the runtime's own, without the sanitizers
# of a checked build: the C linker of the programs does not link those.
set(_dovorun_sources
  "$<FILTER:$<TARGET_PROPERTY:virla_runtime,SOURCES>,EXCLUDE,builtin_prims\\.cpp$>"
  "$<TARGET_PROPERTY:virla_common,SOURCES>"
  "$<TARGET_PROPERTY:virla_platform,SOURCES>"
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
add_library(dovorun_objs OBJECT ${_dovorun_sources})
target_include_directories(dovorun_objs PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(dovorun_objs PRIVATE
  "$<TARGET_PROPERTY:virla_runtime,COMPILE_DEFINITIONS>"
  VIRLA_TOOLDIR="${VIRLA_TOOLDIR}")
if(VIRLA_SANITIZE OR VIRLA_FUZZ)
  target_compile_options(dovorun_objs PRIVATE -fno-sanitize=all)
endif()

set(_dovorun_lib ${VIRLA_LIBDIR}/libdovorun.lib)
add_custom_command(OUTPUT ${_dovorun_lib}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${_dovorun_lib}
  # Quick append: members of the same base name stay side by side.
  COMMAND ${CMAKE_AR} qcs ${_dovorun_lib} $<TARGET_OBJECTS:dovorun_objs>
  # The headers are installed once, under runtime/dovo (they include one
  # another by that path); "dovo" is a link to the same files, so that a stub
  # including "dovo/x.h" reads each header once.
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/dovo ${VIRLA_LIBDIR}/runtime/dovo
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VIRLA_LIBDIR}/dovo
  COMMAND ${CMAKE_COMMAND} -E create_symlink runtime/dovo ${VIRLA_LIBDIR}/dovo
  DEPENDS dovorun_objs $<TARGET_OBJECTS:dovorun_objs>
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(dovorun ALL DEPENDS ${_dovorun_lib})
