# The library's interfaces: every file named in interfaces.order (one a line,
# "#" starts a comment line), in that order, is compiled by the tree's own
# virlaopt into the library directory. Builtintypes and Pervasives are
# compiled without the initial opening of Pervasives, Builtintypes and
# Rtype without the predefined run-time declarations of Builtintypes
# (-nobuiltintypes), Regexp without the warning that its class types have
# abstract run-time declarations (-w g); all of them see only the library directory
# (-nostdlib -I), so that they are typed against this build's own output.
# Each interface depends on the ones listed before it.

# The flags of the library's unit <base>, for its interface and for its
# implementation alike.
function(virla_stdlib_unit_flags base var)
  if(base STREQUAL "builtintypes")
    set(${var} -nopervasives -nobuiltintypes PARENT_SCOPE)
  elseif(base STREQUAL "pervasives")
    set(${var} -nopervasives PARENT_SCOPE)
  elseif(base STREQUAL "rtype")
    set(${var} -nobuiltintypes PARENT_SCOPE)
  elseif(base STREQUAL "regexp")
    # The run-time declarations of the class types result and #result are
    # abstract, as for every object type: no warning says so.
    set(${var} -w g PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

set(_stdlib_order ${CMAKE_CURRENT_LIST_DIR}/interfaces.order)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_stdlib_order})
file(STRINGS ${_stdlib_order} _stdlib_lines)

set(_stdlib_outputs)
foreach(_line IN LISTS _stdlib_lines)
  string(STRIP "${_line}" _mli)
  if(_mli STREQUAL "" OR _mli MATCHES "^#")
    continue()
  endif()
  # The first letter is lower case (the load path looks for the module name
  # with its first letter lowered); the others keep the module's spelling.
  if(NOT _mli MATCHES "^[a-z][A-Za-z0-9_]*\\.mli$")
    message(FATAL_ERROR "stdlib/interfaces.order: '${_mli}' is not an interface file name starting in lower case")
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${_mli})
    message(FATAL_ERROR "stdlib/interfaces.order: ${_mli} does not exist")
  endif()
  string(REGEX REPLACE "\\.mli$" "" _base "${_mli}")
  set(_zvi ${VIRLA_LIBDIR}/${_base}.zvi)
  virla_stdlib_unit_flags(${_base} _flags)
  # The interface of a lexer is compiled from its copy beside the generated
  # implementation (library.cmake): an interface with no implementation
  # beside it would be compiled as an interface-only unit as well.
  set(_src ${CMAKE_CURRENT_LIST_DIR}/${_mli})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${_base}.mll)
    set(_src ${CMAKE_CURRENT_BINARY_DIR}/gen/${_mli})
  endif()
  add_custom_command(
    OUTPUT ${_zvi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIRLA_LIBDIR}
    COMMAND $<TARGET_FILE:virlaopt> -nostdlib -I ${VIRLA_LIBDIR} ${_flags}
            -c -o ${_zvi} ${_src}
    DEPENDS virlaopt ${_src} ${_stdlib_outputs}
    COMMENT "Compiling the interface stdlib/${_mli}"
    VERBATIM)
  list(APPEND _stdlib_outputs ${_zvi})
endforeach()

add_custom_target(stdlib_interfaces ALL DEPENDS ${_stdlib_outputs})
# The libraries built on this one (unix/) recompile their interfaces when
# one of these changes: a compiled interface records the digests of those it
# was compiled against.
set_property(GLOBAL PROPERTY VIRLA_STDLIB_INTERFACES ${_stdlib_outputs})
