# Unit tests of the pretty-printer (engine, format strings) and of Printf.
virla_add_gtest(NAME format_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/format/engine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/format/format_string_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/format/printf_test.cpp
  LIBS virla_utils)
