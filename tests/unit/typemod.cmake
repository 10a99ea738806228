# Unit tests of the type-expression, declaration and module typers.
virla_add_gtest(NAME typemod_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/typemod_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/typemod_unit_test.cpp
  LIBS virla_typing
  LABELS typing)
