# Unit tests of pattern and expression typing.
virla_add_gtest(NAME typecore_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/typecore_test.cpp
  LIBS virla_typing virla_type_reader
  LABELS typing)
