# The interpreter, the loader of bytecode executables, callbacks and
# backtraces; and the deliverables built from the runtime: the shared
# library "virlarun.dll", the virlarun program and the launcher "dovoheader"
# that the bytecode linker puts in front of stand-alone executables.
target_sources(virla_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/backtrace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uncaught.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_prims.cpp
  ${CMAKE_CURRENT_LIST_DIR}/callback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exec_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prim_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_compile_definitions(virla_runtime PRIVATE VIRLA_STDLIB_DIR="${VIRLA_LIBDIR}")
if(VIRLA_INTERP_SWITCH)
  target_compile_definitions(virla_runtime PRIVATE VIRLA_INTERP_SWITCH)
endif()

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/virlarun_dll.cpp
  "// The runtime library is the whole of virla_runtime.\n")
add_library(virlarun_dll SHARED ${CMAKE_CURRENT_BINARY_DIR}/virlarun_dll.cpp)
set_target_properties(virlarun_dll PROPERTIES
  OUTPUT_NAME virlarun PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(virlarun_dll PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,virla_runtime>"
  virla_common virla_platform m pthread dl)

add_executable(virlarun ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_include_directories(virlarun PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(virlarun PRIVATE virlarun_dll)
set_target_properties(virlarun PROPERTIES BUILD_RPATH "$ORIGIN")

add_executable(dovoheader ${CMAKE_CURRENT_LIST_DIR}/launcher/dovoheader.cpp)
target_compile_definitions(dovoheader PRIVATE VIRLA_RUNTIME_DIR="${CMAKE_BINARY_DIR}/bin")
target_link_libraries(dovoheader PRIVATE dl)
target_link_options(dovoheader PRIVATE -static-libstdc++ -static-libgcc)
set_target_properties(dovoheader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VIRLA_LIBDIR})
