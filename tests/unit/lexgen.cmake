# Unit tests of the lexer generator: character sets, the growable table,
# the automaton construction and the table compaction.
virla_add_gtest(NAME lexgen_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexgen/cset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexgen/automaton_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexgen/compact_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexgen/matching_test.cpp
  LIBS virla_lexgen)

# Every definition of the end-to-end cases, through both back ends, must
# give a file that the compiler's parser accepts.
add_test(NAME lexgen_outputs_parse
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/tools/lexgen_outputs_parse.py ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR}/tests/cases/virlalex)
set_tests_properties(lexgen_outputs_parse PROPERTIES LABELS "e2e")

# Random definitions through the reader and the automaton construction.
virla_add_fuzzer(NAME lexgen_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/lexgen_fuzz.cpp
  LIBS virla_lexgen
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/lexgen_corpus
  SECONDS 20)
