# The library's implementations listed in implementations.order, checked by
# the test stdlib_implementations: each is compiled by the tree's virlaopt
# with the flags of its interface (Builtintypes with -nopervasives
# -nobuiltintypes, Rtype with -nobuiltintypes), against the interfaces that
# the build compiled into the library directory, its output going to a
# scratch directory of the test: a check of virlaopt's whole pipeline on the
# library, which the build itself compiles with virlac (library.cmake).
set(_stdlib_impl_order ${CMAKE_CURRENT_LIST_DIR}/implementations.order)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_stdlib_impl_order})
add_test(NAME stdlib_implementations
  COMMAND ${CMAKE_COMMAND}
    -DVIRLAOPT=$<TARGET_FILE:virlaopt>
    -DVIRLALEX=$<TARGET_FILE:virlalex>
    -DLIBDIR=${VIRLA_LIBDIR}
    -DSRCDIR=${CMAKE_CURRENT_LIST_DIR}
    -DORDER=${_stdlib_impl_order}
    -DOUTDIR=${CMAKE_BINARY_DIR}/tests/tmp/stdlib_implementations
    -P ${CMAKE_CURRENT_LIST_DIR}/check_implementations.cmake-script)
set_tests_properties(stdlib_implementations PROPERTIES LABELS "stdlib")
