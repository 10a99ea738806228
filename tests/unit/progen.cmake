# Random closed programs compiled by virlac and run, their output compared
# with what the generator computed (tests/progen.py).
add_test(NAME progen
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/progen.py --build ${CMAKE_BINARY_DIR} --count 300 --seed 1)
set_tests_properties(progen PROPERTIES LABELS "e2e")
add_test(NAME progen_debug
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/progen.py --build ${CMAKE_BINARY_DIR} --count 100 --seed 2 --debug)
set_tests_properties(progen_debug PROPERTIES LABELS "e2e")
