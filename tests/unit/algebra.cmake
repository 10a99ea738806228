# Unit tests of the type algebra's instance tests, equality up to renaming,
# class matching, subtyping, normalisation, module types and the order of
# constrained and overloaded types (over the test-only type reader).
virla_add_gtest(NAME algebra_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/etype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/moregen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/mtype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/normalize_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/class_match_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/subtype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/deep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/algebra_property_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_type_reader
  LABELS typing)
