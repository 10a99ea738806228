# Unit tests of the parser: entry points, long identifiers, node building,
# the tree's lists, the tables shared with a parsing thread, the stream of
# an interface's items and the generated tables' conflict report.
virla_add_gtest(NAME parser_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parser/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/grammar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/compact_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/sharing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser/item_stream_test.cpp
  LIBS virla_parsing)
target_compile_definitions(parser_tests PRIVATE VIRLA_PARSER_REPORT="${VIRLA_PARSER_REPORT}")
