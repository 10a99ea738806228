# Unit tests of the type representation, environment and compiled interfaces.
virla_add_gtest(NAME typing_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/arena_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/subst_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/env_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/zvi_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/typedtree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/print_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/oprint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/printtyp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/printtyp_decl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/gdebug_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/row_fields_test.cpp
  LIBS virla_typing
  LABELS typing)
# The reader's fixtures, by an absolute path: the tests run in directories of
# their own, and __FILE__ may be relative (a compiler cache can rewrite it).
target_compile_definitions(typing_test PRIVATE VIRLA_ZVI_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/typing/fixtures")

virla_add_fuzzer(NAME zvi_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/zvi_fuzz.cpp
  LIBS virla_typing
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/typing/fixtures
  SECONDS 20)

# Real compiled interfaces with bytes changed: none accepted with another
# name or signature.
virla_add_fuzzer(NAME zvi_corrupt_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/zvi_corrupt_fuzz.cpp
  LIBS virla_typing
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/zvi_corrupt_corpus
  SECONDS 20)
