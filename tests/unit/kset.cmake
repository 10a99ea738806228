# Overload-instance sets on hand-built value descriptions.
virla_add_gtest(NAME kset_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/kset_test.cpp
  LIBS virla_typing
  LABELS typing)
