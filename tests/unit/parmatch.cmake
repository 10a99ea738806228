# The pattern algebra, the matrix primitives and the match analyses on
# hand-built typed patterns, run on the compiler's stack.
virla_add_gtest(NAME parmatch_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/parmatch_algebra_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing/parmatch_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_typing
  LABELS typing)
