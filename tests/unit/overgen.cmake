# Random overloaded definitions resolved by the compiler, their output
# compared with the case a naive resolver picks (tests/overgen.py).
add_test(NAME overgen
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/overgen.py --build ${CMAKE_BINARY_DIR} --count 200 --seed 1)
set_tests_properties(overgen PROPERTIES LABELS "e2e")
