# The compile-time analysis of regular-expression literals.
virla_add_gtest(NAME regexp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/regexp_test.cpp
  LIBS virla_typing
  LABELS typing)
