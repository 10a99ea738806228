# Unit tests of the messages of the type checker: traces of failed
# unifications, inclusion of declarations, modules and classes, and the
# constraint-set solver (over the test-only type reader).
virla_add_gtest(NAME printing_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/printtyp_trace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/includemod_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/sig_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/gtype_test.cpp
  LIBS virla_type_reader
  LABELS typing)
