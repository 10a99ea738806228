# Unit tests of the class typer.
virla_add_gtest(NAME typeclass_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/typeclass_test.cpp
  LIBS virla_typing
  LABELS typing)
