# Unit tests of the simplification pass: a table of hand-built terms with
# their dumps before and after.
virla_add_gtest(NAME simplif_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/simplif/simplif_test.cpp
  LIBS virla_bytecomp
  LABELS lambda)
