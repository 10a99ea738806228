# Unit tests of the native back end's second half: machine-level code, the
# allocator's passes, linear code and the x86 emitter, whose assembly the
# platform's "ml" must take (golden dumps and assembly in asmcomp/golden).
virla_add_gtest(NAME backend_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/machine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/emit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/backend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/regalloc_test.cpp
  LIBS virla_asmcomp
  LABELS asmcomp)
target_compile_definitions(backend_tests PRIVATE VIRLA_TOOLDIR="${VIRLA_TOOLDIR}"
  GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/asmcomp/golden")
add_dependencies(backend_tests virla_tool_ml)
