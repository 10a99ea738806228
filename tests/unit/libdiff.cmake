# The differential test of the library's Printf, Format, Arg, Filename and
# Random against the compilers' C++ twins (tests/libdiff.py): the twins'
# side of the generated table runs in libdiff_twins, the library's in a
# generated program under virlarun. CI runs the fixed seed below; another
# seed is `python3 tests/libdiff.py --build build --seed N`.
add_executable(libdiff_twins ${CMAKE_CURRENT_LIST_DIR}/libdiff/twins.cpp)
set_target_properties(libdiff_twins PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(libdiff_twins PRIVATE virla_utils)
target_include_directories(libdiff_twins PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(unit_tests libdiff_twins)
add_test(NAME libdiff
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/libdiff.py --build ${CMAKE_BINARY_DIR} --seed 1 --count 400)
set_tests_properties(libdiff PROPERTIES LABELS "e2e")
