# The hashed identifier tables, checked against the name-ordered tree.
virla_add_gtest(NAME ident_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/ident_table_test.cpp
  LIBS virla_typing
  LABELS typing)

virla_add_fuzzer(NAME ident_table_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/ident_table_fuzz.cpp
  LIBS virla_typing
  SECONDS 20)
