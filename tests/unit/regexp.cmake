# The compile-time analysis of regular-expression literals.
virla_add_gtest(NAME regexp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/regexp_test.cpp
  LIBS virla_typing
  LABELS typing)

# The differential test of the library's Regexp against that analysis
# (tests/regexpdiff.py): regexp_dump prints the compiler's side, a program
# under virlarun the library's. Another seed is
# `python3 tests/regexpdiff.py --build build --seed N`.
add_executable(regexp_dump ${CMAKE_CURRENT_LIST_DIR}/typing/regexp_dump.cpp)
set_target_properties(regexp_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(regexp_dump PRIVATE virla_typing)
target_include_directories(regexp_dump PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(unit_tests regexp_dump)
add_test(NAME regexpdiff
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/regexpdiff.py --build ${CMAKE_BINARY_DIR} --seed 1 --count 3000)
set_tests_properties(regexpdiff PROPERTIES LABELS "e2e")
