# The differential table of the library and the compilers' C++ twins of it:
# stdlib_twin_table runs, through the twins, the calls that the program
# case tests/cases/stdlib-programs/twins.ml runs through the library, and
# prints the same lines. Both are checked against twins.ml.stdout: this test
# the twins' side (always), the stdlib-programs suite the library's (once
# the library's implementations are compiled). Both run in the C locale,
# which decides what the escaping functions take as printable.
add_executable(stdlib_twin_table ${CMAKE_CURRENT_LIST_DIR}/twins/twin_table.cpp)
set_target_properties(stdlib_twin_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(stdlib_twin_table PRIVATE virla_utils)
target_include_directories(stdlib_twin_table PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME stdlib_twins
         COMMAND sh -c "LC_ALL=C \"$0\" | diff -u \"$1\" -" $<TARGET_FILE:stdlib_twin_table>
                 ${CMAKE_SOURCE_DIR}/tests/cases/stdlib-programs/twins.ml.stdout)
set_tests_properties(stdlib_twins PROPERTIES LABELS "unit")
