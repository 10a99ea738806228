# Unit tests of the parser: entry points, long identifiers, node building,
# the tree's lists and the generated tables' conflict report.
virla_add_gtest(NAME parser_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parser/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/grammar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/compact_list_test.cpp
  LIBS virla_parsing)
target_compile_definitions(parser_tests PRIVATE VIRLA_PARSER_REPORT="${VIRLA_PARSER_REPORT}")
