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
get_property(_stdlib_zvis GLOBAL PROPERTY VIRLA_STDLIB_INTERFACES)
foreach(_unit unix unixLabels)
  set(_zvi ${VIRLA_LIBDIR}/${_unit}.zvi)
  add_custom_command(
    OUTPUT ${_zvi}
    COMMAND $<TARGET_FILE:virlaopt> -nostdlib -I ${VIRLA_LIBDIR}
            -c -o ${_zvi} ${CMAKE_CURRENT_LIST_DIR}/${_unit}.mli
    DEPENDS virlaopt ${CMAKE_CURRENT_LIST_DIR}/${_unit}.mli ${_stdlib_zvis} ${_unix_zvis}
    COMMENT "Compiling the interface unix/${_unit}.mli"
    VERBATIM)
  list(APPEND _unix_zvis ${_zvi})
endforeach()
add_custom_target(unix_interfaces ALL DEPENDS ${_unix_zvis})
add_dependencies(unix_interfaces stdlib_interfaces)

# The library's implementations, compiled against its interfaces above
# (UnixLabels with -nolabels: it is Unix's values under labelled types), go
# into the archive unix.zva of the library directory. The archive names the
# stubs as "-lunix": a program linked with it loads dllunix.dll at run time,
# and one linked with a runtime of its own takes libunix.lib.
set(_unix_impl_dir ${CMAKE_CURRENT_BINARY_DIR}/impl)
set(_unix_zvos)
foreach(_unit unix unixLabels)
  if(_unit STREQUAL "unixLabels")
    set(_flags -nolabels)
  else()
    set(_flags)
  endif()
  set(_zvo ${_unix_impl_dir}/${_unit}.zvo)
  add_custom_command(
    OUTPUT ${_zvo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_unix_impl_dir}
    COMMAND $<TARGET_FILE:virlac> -nostdlib -I ${VIRLA_LIBDIR} ${_flags} -warn-error A
            -c -o ${_zvo} ${CMAKE_CURRENT_LIST_DIR}/${_unit}.ml
    DEPENDS virlac ${CMAKE_CURRENT_LIST_DIR}/${_unit}.ml ${_unix_zvis} ${_unix_zvos}
    COMMENT "Compiling the implementation unix/${_unit}.ml"
    VERBATIM)
  list(APPEND _unix_zvos ${_zvo})
endforeach()

# The archive links all its units: Unix's start-up registers the exception
# that the C stubs raise, and a program may call only primitives of the
# interface, which name no global of the unit.
set(_unix_archive ${VIRLA_LIBDIR}/unix.zva)
add_custom_command(
  OUTPUT ${_unix_archive}
  COMMAND $<TARGET_FILE:virlac> -a -linkall -o ${_unix_archive} ${_unix_zvos}
          -dllib -lunix -cclib -lunix
  DEPENDS virlac ${_unix_zvos}
  COMMENT "Building the library archive unix.zva"
  VERBATIM)

# The runtime looks for C-stub DLLs in the directories that "ld.conf" of
# the library directory lists, one a line: the library directory itself,
# where dllunix.dll lives.
set(_ld_conf ${VIRLA_LIBDIR}/ld.conf)
file(CONFIGURE OUTPUT ${_ld_conf} CONTENT "${VIRLA_LIBDIR}\n" NEWLINE_STYLE UNIX)

add_custom_target(unix_library ALL DEPENDS ${_unix_archive})
add_dependencies(unix_library unix_interfaces stdlib_implementations dllunix)

# The native library: the same implementations compiled by virlaopt, their
# descriptions and objects beside the interfaces, in the archive unix.zvxa
# (with unix.lib) that names the static stubs libunixnative.lib as
# "-lunixnative": the stubs compiled again without the sanitizers, whose
# runtime the C linker of native programs does not link (as libasmrun.lib).
add_library(virla_unix_native STATIC ${_unix_sources})
target_include_directories(virla_unix_native PRIVATE ${CMAKE_SOURCE_DIR})
if(VIRLA_SANITIZE OR VIRLA_FUZZ)
  target_compile_options(virla_unix_native PRIVATE -fno-sanitize=all)
endif()
set_target_properties(virla_unix_native PROPERTIES
  OUTPUT_NAME unixnative PREFIX "lib" SUFFIX ".lib"
  ARCHIVE_OUTPUT_DIRECTORY ${VIRLA_LIBDIR})
set(_unix_zvxs)
foreach(_unit unix unixLabels)
  if(_unit STREQUAL "unixLabels")
    set(_flags -nolabels)
  else()
    set(_flags)
  endif()
  set(_zvx ${VIRLA_LIBDIR}/${_unit}.zvx)
  add_custom_command(
    OUTPUT ${_zvx} ${VIRLA_LIBDIR}/${_unit}.obj
    COMMAND $<TARGET_FILE:virlaopt> -nostdlib -I ${VIRLA_LIBDIR} ${_flags} -warn-error A
            -c -o ${_zvx} ${CMAKE_CURRENT_LIST_DIR}/${_unit}.ml
    # The unit records the digests of the library's native units that it
    # uses, so it is compiled again when the library's archive changes.
    DEPENDS virlaopt virla_tool_ml ${CMAKE_CURRENT_LIST_DIR}/${_unit}.ml ${_unix_zvis} ${_unix_zvxs}
            ${VIRLA_LIBDIR}/stdlib.zvxa
    COMMENT "Compiling the implementation unix/${_unit}.ml to native code"
    VERBATIM)
  list(APPEND _unix_zvxs ${_zvx})
endforeach()
# Linked whole, as the bytecode archive is.
set(_unix_native_archive ${VIRLA_LIBDIR}/unix.zvxa)
add_custom_command(
  OUTPUT ${_unix_native_archive} ${VIRLA_LIBDIR}/unix.lib
  COMMAND $<TARGET_FILE:virlaopt> -a -linkall -o ${_unix_native_archive} ${_unix_zvxs} -cclib -lunixnative
  DEPENDS virlaopt virla_tool_link ${_unix_zvxs}
  COMMENT "Building the native library archive unix.zvxa"
  VERBATIM)
add_custom_target(unix_native_library ALL DEPENDS ${_unix_native_archive})
add_dependencies(unix_native_library unix_interfaces stdlib_native virla_unix_native)
