# The annotation file on hand-built annotations.
virla_add_gtest(NAME stypes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/stypes_test.cpp
  LIBS virla_typing
  LABELS typing)
