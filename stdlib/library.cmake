# The library's implementations: every file named in implementations.order (one a
# line, "#" starts a comment line) and the exit module std_exit.ml, each
# compiled by the tree's virlac with the flags of its unit
# (virla_stdlib_unit_flags) against the compiled interfaces of the library
# directory only (-nostdlib -I), every warning an error: the library compiles
# without a message. Its librarian puts the units of implementations.order,
# in that order, into the archive stdlib.zva of the library directory, where
# virlac's linker finds it; std_exit.zvo lands beside it. A module that does
# not compile fails the build with the compiler's message.
#
# A lexer of the library is written as a lexer definition (".mll") and
# listed under that name: virlalex turns it into the implementation, which
# is compiled from the build directory with a copy of its interface beside
# it, so that the compiler checks it against the interface as it checks the
# others.
#
# The extended library's archive wendlelib.zva, which virlac links after
# stdlib.zva unless told not to, holds the units of the extended library
# that only some programs use (the generic printer); its run-time types are
# units of stdlib.zva, since every program's type items need them.

set(_impl_order ${CMAKE_CURRENT_LIST_DIR}/implementations.order)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_impl_order})
file(STRINGS ${_impl_order} _impl_lines)

set(_impl_sources)
set(_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/gen)
foreach(_line IN LISTS _impl_lines)
  string(STRIP "${_line}" _ml)
  if(_ml STREQUAL "" OR _ml MATCHES "^#")
    continue()
  endif()
  if(NOT _ml MATCHES "^[a-z][A-Za-z0-9_]*\\.mll?$")
    message(FATAL_ERROR "stdlib/implementations.order: '${_ml}' is not an implementation or lexer file name starting in lower case")
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${_ml})
    message(FATAL_ERROR "stdlib/implementations.order: ${_ml} does not exist")
  endif()
  if(_ml MATCHES "\\.mll$")
    string(REGEX REPLACE "\\.mll$" "" _base "${_ml}")
    add_custom_command(
      OUTPUT ${_gen_dir}/${_base}.ml ${_gen_dir}/${_base}.mli
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen_dir}
      COMMAND $<TARGET_FILE:virlalex> -q -o ${_gen_dir}/${_base}.ml ${CMAKE_CURRENT_LIST_DIR}/${_ml}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${_base}.mli ${_gen_dir}/${_base}.mli
      DEPENDS virlalex ${CMAKE_CURRENT_LIST_DIR}/${_ml} ${CMAKE_CURRENT_LIST_DIR}/${_base}.mli
      COMMENT "Generating the lexer stdlib/${_ml}"
      VERBATIM)
    list(APPEND _impl_sources ${_gen_dir}/${_base}.ml)
  else()
    list(APPEND _impl_sources ${CMAKE_CURRENT_LIST_DIR}/${_ml})
  endif()
endforeach()
list(APPEND _impl_sources ${CMAKE_CURRENT_LIST_DIR}/std_exit.ml)

set(_impl_dir ${CMAKE_CURRENT_BINARY_DIR}/impl)
set(_impl_outputs)
set(_impl_archived)
foreach(_src IN LISTS _impl_sources)
  get_filename_component(_ml ${_src} NAME)
  string(REGEX REPLACE "\\.ml$" "" _base "${_ml}")
  virla_stdlib_unit_flags(${_base} _flags)
  if(_base STREQUAL "std_exit")
    set(_out ${VIRLA_LIBDIR}/std_exit.zvo)
  else()
    set(_out ${_impl_dir}/${_base}.zvo)
    list(APPEND _impl_archived ${_out})
  endif()
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_impl_dir}
    COMMAND $<TARGET_FILE:virlac> -nostdlib -I ${VIRLA_LIBDIR} ${_flags} -warn-error A
            -c -o ${_out} ${_src}
    DEPENDS virlac ${_src} ${_stdlib_outputs}
    COMMENT "Compiling the implementation stdlib/${_ml}"
    VERBATIM)
  list(APPEND _impl_outputs ${_out})
endforeach()

set(_archive ${VIRLA_LIBDIR}/stdlib.zva)
add_custom_command(
  OUTPUT ${_archive}
  COMMAND $<TARGET_FILE:virlac> -a -o ${_archive} ${_impl_archived}
  DEPENDS virlac ${_impl_archived}
  COMMENT "Building the library archive stdlib.zva"
  VERBATIM)
list(APPEND _impl_outputs ${_archive})

set(_wendle_sources xGprint.ml)
set(_wendle_archived)
foreach(_ml IN LISTS _wendle_sources)
  string(REGEX REPLACE "\\.ml$" "" _base "${_ml}")
  set(_out ${_impl_dir}/${_base}.zvo)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_impl_dir}
    COMMAND $<TARGET_FILE:virlac> -nostdlib -I ${VIRLA_LIBDIR} -warn-error A
            -c -o ${_out} ${CMAKE_CURRENT_LIST_DIR}/${_ml}
    DEPENDS virlac ${CMAKE_CURRENT_LIST_DIR}/${_ml} ${_stdlib_outputs} ${_archive}
    COMMENT "Compiling the implementation stdlib/${_ml}"
    VERBATIM)
  list(APPEND _wendle_archived ${_out})
endforeach()

set(_wendle_archive ${VIRLA_LIBDIR}/wendlelib.zva)
add_custom_command(
  OUTPUT ${_wendle_archive}
  COMMAND $<TARGET_FILE:virlac> -a -o ${_wendle_archive} ${_wendle_archived}
  DEPENDS virlac ${_wendle_archived}
  COMMENT "Building the extended library archive wendlelib.zva"
  VERBATIM)
list(APPEND _impl_outputs ${_wendle_archive})

add_custom_target(stdlib_implementations ALL DEPENDS ${_impl_outputs})

# The native library: the same implementations compiled by the tree's
# virlaopt, each unit's description (".zvx") and object beside the compiled
# interfaces in the library directory, where later units find the
# descriptions they inline from and programs find them at link time. Each
# unit waits for the ones before it, so that what it sees of them does not
# depend on the order the build runs the commands in. The native librarian
# puts the units of implementations.order into stdlib.zvxa (with its archive
# stdlib.lib); std_exit.zvx lands beside it, and the extended library's
# wendlelib.zvxa holds no unit, as its bytecode counterpart.
set(_native_outputs)
set(_native_archived)
set(_native_previous)
foreach(_src IN LISTS _impl_sources)
  get_filename_component(_ml ${_src} NAME)
  string(REGEX REPLACE "\\.ml$" "" _base "${_ml}")
  virla_stdlib_unit_flags(${_base} _flags)
  set(_out ${VIRLA_LIBDIR}/${_base}.zvx)
  add_custom_command(
    OUTPUT ${_out} ${VIRLA_LIBDIR}/${_base}.obj
    COMMAND $<TARGET_FILE:virlaopt> -nostdlib -I ${VIRLA_LIBDIR} ${_flags} -warn-error A
            -c -o ${_out} ${_src}
    DEPENDS virlaopt virla_tool_ml ${_src} ${_stdlib_outputs} ${_native_previous}
    COMMENT "Compiling the implementation stdlib/${_ml} to native code"
    VERBATIM)
  list(APPEND _native_previous ${_out})
  if(NOT _base STREQUAL "std_exit")
    list(APPEND _native_archived ${_out})
  endif()
  list(APPEND _native_outputs ${_out})
endforeach()

set(_native_archive ${VIRLA_LIBDIR}/stdlib.zvxa)
add_custom_command(
  OUTPUT ${_native_archive} ${VIRLA_LIBDIR}/stdlib.lib
  COMMAND $<TARGET_FILE:virlaopt> -a -o ${_native_archive} ${_native_archived}
  DEPENDS virlaopt virla_tool_link ${_native_archived}
  COMMENT "Building the native library archive stdlib.zvxa"
  VERBATIM)
set(_native_wendle_archive ${VIRLA_LIBDIR}/wendlelib.zvxa)
add_custom_command(
  OUTPUT ${_native_wendle_archive} ${VIRLA_LIBDIR}/wendlelib.lib
  COMMAND $<TARGET_FILE:virlaopt> -a -o ${_native_wendle_archive}
  DEPENDS virlaopt virla_tool_link
  COMMENT "Building the native extended library archive wendlelib.zvxa"
  VERBATIM)
list(APPEND _native_outputs ${_native_archive} ${_native_wendle_archive})
add_custom_target(stdlib_native ALL DEPENDS ${_native_outputs})
