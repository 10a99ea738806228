# The native linker and runtime end to end: hand-built units compiled by the
# back end, linked with the start-up unit and "libasmrun.lib" through the
# platform's "cl", and run; and the linker's command lines and errors.
virla_add_gtest(NAME native_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/link_test.cpp
  LIBS virla_asmcomp
  LABELS asmcomp native
  ENVIRONMENT "TEMP=${CMAKE_BINARY_DIR}/tests/tmp/native_link_tests/")
target_compile_definitions(native_link_tests PRIVATE VIRLA_LIBDIR="${VIRLA_LIBDIR}")
add_dependencies(native_link_tests asmrun virla_tool_ml virla_tool_cl)
