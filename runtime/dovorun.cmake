# What custom runtimes and "-output-obj" programs link against, installed in
# the library directory: the static runtime "libdovorun.lib" (the runtime
# without its built-in primitive table, which the bytecode linker generates
# for each such program, plus the virlarun program's main), and the
# runtime's headers, under "dovo/" and under the tree's own path that the
# headers use among themselves.
add_library(dovorun_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_include_directories(dovorun_main PRIVATE ${CMAKE_SOURCE_DIR})

set(_dovorun_lib ${VIRLA_LIBDIR}/libdovorun.lib)
set(_dovorun_script ${CMAKE_CURRENT_BINARY_DIR}/libdovorun.mri)
file(GENERATE OUTPUT ${_dovorun_script} CONTENT
"CREATE ${_dovorun_lib}
ADDLIB $<TARGET_FILE:virla_runtime>
ADDLIB $<TARGET_FILE:virla_common>
ADDLIB $<TARGET_FILE:virla_platform>
DELETE builtin_prims.cpp.o
ADDMOD $<JOIN:$<TARGET_OBJECTS:dovorun_main>, >
SAVE
END
")
add_custom_command(OUTPUT ${_dovorun_lib}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${_dovorun_lib}
  COMMAND ${CMAKE_AR} -M < ${_dovorun_script}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/dovo ${VIRLA_LIBDIR}/dovo
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/dovo ${VIRLA_LIBDIR}/runtime/dovo
  DEPENDS virla_runtime virla_common virla_platform dovorun_main ${_dovorun_script}
  VERBATIM)
add_custom_target(dovorun ALL DEPENDS ${_dovorun_lib})
