# Unit tests of run-time types: the run-time declarations of typed type
# declarations and the layout shared with the library's Rtype. They read the
# library's compiled interfaces (Builtintypes, Rtype) from the build.
virla_add_gtest(NAME transltype_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtypes/transltype_test.cpp
  LIBS virla_bytecomp virla_typing
  LABELS typing)
target_compile_definitions(transltype_test PRIVATE VIRLA_TEST_LIBDIR="${VIRLA_LIBDIR}"
  VIRLA_TEST_SRCDIR="${CMAKE_SOURCE_DIR}")
add_dependencies(transltype_test stdlib_interfaces)
# The report of Typertype.Error by both compilers' reporters.
virla_add_gtest(NAME typertype_report_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtypes/typertype_report_test.cpp
  LIBS virla_driver
  LABELS driver)
