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
  LIBS virla_typing
  LABELS typing)
# An absolute path: a compiler cache may make __FILE__ relative to the build.
target_compile_definitions(typing_test PRIVATE VIRLA_TYPING_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/typing/fixtures")

virla_add_fuzzer(NAME zvi_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/zvi_fuzz.cpp
  LIBS virla_typing
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/typing/fixtures
  SECONDS 20)
