# The translation to Lambda: block layout against signatures, the check of
# recursive right-hand sides.
virla_add_gtest(NAME translate_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/translate/translate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_bytecomp virla_typing
  LABELS translate)
