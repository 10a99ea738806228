# The pattern-matching compiler: the table of sources with their printed
# Lambda, and the differential test against a first-match evaluator.
virla_add_gtest(NAME matching_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/matching/match_cases_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matching/match_random_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matching/match_entries_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_bytecomp virla_typing
  LABELS matching)
target_compile_definitions(matching_test PRIVATE
  MATCHING_CASES_DIR="${CMAKE_CURRENT_LIST_DIR}/matching/cases")
