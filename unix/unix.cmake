# The C stubs of the system library: the C-stub DLL "dllunix.dll" in the
# library directory, which a bytecode program linked with the library loads
# at run time, and the static "libunix.lib" beside it for programs linked
# with a runtime of their own. The runtime's symbols are left for the
# loading program to provide; the platform layer's parts that the stubs use
# go in with them.
set(_unix_sources
  ${CMAKE_CURRENT_LIST_DIR}/unixsupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sockets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time.cpp)
add_library(virla_unix_objs OBJECT ${_unix_sources})
target_include_directories(virla_unix_objs PRIVATE ${CMAKE_SOURCE_DIR})

add_library(dllunix SHARED $<TARGET_OBJECTS:virla_unix_objs>)
set_target_properties(dllunix PROPERTIES
  OUTPUT_NAME dllunix PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${VIRLA_LIBDIR})
target_link_libraries(dllunix PRIVATE virla_platform)

add_library(virla_unix STATIC $<TARGET_OBJECTS:virla_unix_objs>)
set_target_properties(virla_unix PROPERTIES
  OUTPUT_NAME unix PREFIX "lib" SUFFIX ".lib"
  ARCHIVE_OUTPUT_DIRECTORY ${VIRLA_LIBDIR})

# The library's compiled interfaces go beside the standard library's, Unix
# first (UnixLabels refers to its types).
set(_unix_zvis)
foreach(_unit unix unixLabels)
  set(_zvi ${VIRLA_LIBDIR}/${_unit}.zvi)
  add_custom_command(
    OUTPUT ${_zvi}
    COMMAND $<TARGET_FILE:virlaopt> -nostdlib -I ${VIRLA_LIBDIR}
            -c -o ${_zvi} ${CMAKE_CURRENT_LIST_DIR}/${_unit}.mli
    DEPENDS virlaopt ${CMAKE_CURRENT_LIST_DIR}/${_unit}.mli ${_unix_zvis}
    COMMENT "Compiling the interface unix/${_unit}.mli"
    VERBATIM)
  list(APPEND _unix_zvis ${_zvi})
endforeach()
add_custom_target(unix_interfaces ALL DEPENDS ${_unix_zvis})
add_dependencies(unix_interfaces stdlib_interfaces)
