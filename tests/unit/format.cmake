# Unit tests of the pretty-printer (engine, format strings) and of Printf.
virla_add_gtest(NAME format_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/format/engine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/format/format_string_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/format/printf_test.cpp
  LIBS virla_utils)

# Arbitrary format strings through both interpreters.
virla_add_fuzzer(NAME format_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/format/format_fuzz.cpp
  LIBS virla_utils
  SECONDS 10)
