# Unit tests of the native back end's machine-level passes and emitter.
virla_add_gtest(NAME asmcomp_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/machine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/emit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/backend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/regalloc_test.cpp
  LIBS virla_asmcomp
  LABELS asmcomp)
target_compile_definitions(asmcomp_test PRIVATE VIRLA_TOOLDIR="${VIRLA_TOOLDIR}"
  GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/asmcomp/golden")
add_dependencies(asmcomp_test virla_tool_ml)
