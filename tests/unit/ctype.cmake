# The test-only reader of type-expression text (shared by the type-algebra
# tests) and the tests of generalisation, instantiation, expansion and
# unification.
add_library(virla_type_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/typing/type_reader.cpp)
target_include_directories(virla_type_reader PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(virla_type_reader PUBLIC virla_typing)

virla_add_gtest(NAME ctype_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/ctype_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/ctype_generalize_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/ctype_instance_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/ctype_expand_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/ctype_unify_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_type_reader
  LABELS typing)

virla_add_fuzzer(NAME unify_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/unify_fuzz.cpp
  LIBS virla_type_reader
  SECONDS 20)
