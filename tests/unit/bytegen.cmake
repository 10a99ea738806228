# Bytecode generation: the instruction text of hand-built Lambda terms, and
# programs generated from them, linked with the fixture unit "Io" and run.
virla_add_gtest(NAME bytegen_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bytegen/bytegen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bytegen/run_test.cpp
  LIBS virla_test_units
  LABELS bytecomp)
target_compile_definitions(bytegen_tests PRIVATE VIRLA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bytegen_tests virlac virlarun dovoheader)
