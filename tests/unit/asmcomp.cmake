# Unit tests of the native back end's machine-level passes.
virla_add_gtest(NAME asmcomp_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/machine_test.cpp
  LIBS virla_asmcomp
  LABELS asmcomp)
