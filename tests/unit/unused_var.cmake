# Unit tests of the unused-variable pass's table of names in scope.
virla_add_gtest(NAME unused_var_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/unused_var/name_table_test.cpp
  LIBS virla_parsing)
