# Unit tests of the lexer.
virla_add_gtest(NAME lexer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexer/lexer_test.cpp
  LIBS virla_parsing)
