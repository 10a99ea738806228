# Unit tests of the lexer.
virla_add_gtest(NAME lexer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexer/lexer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexer/ast_reader_test.cpp
  LIBS virla_parsing)

# The stand-in preprocessor of the "-pp" cases (tests/cases/pp-ast).
add_executable(virla_test_pp ${CMAKE_SOURCE_DIR}/tests/tools/test_pp.cpp ${CMAKE_SOURCE_DIR}/tests/tools/ast_writer.cpp)
target_link_libraries(virla_test_pp PRIVATE virla_parsing)
target_include_directories(virla_test_pp PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(virla_test_pp PROPERTIES OUTPUT_NAME test_pp RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_dependencies(unit_tests virla_test_pp)

# The syntax phases on arbitrary bytes (lexer, parser entry points, reader of
# marshalled trees).
virla_add_fuzzer(NAME syntax_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/syntax_fuzz.cpp
  LIBS virla_parsing
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/syntax_corpus
  SECONDS 20)
