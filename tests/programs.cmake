# The benchmark programs of bench/programs/ print the same under virlarun,
# lua5.4 and python3, at small sizes.
add_test(NAME bench_programs_agree
         COMMAND python3 ${CMAKE_SOURCE_DIR}/bench/programs/bench.py ${CMAKE_BINARY_DIR} --check)
set_tests_properties(bench_programs_agree PROPERTIES LABELS "e2e")

# The native benchmark's programs print the same compiled by virlaopt, by
# virlac, by gcc and run by lua5.4, at small sizes.
add_test(NAME bench_native_agree
         COMMAND python3 ${CMAKE_SOURCE_DIR}/bench/native/bench.py ${CMAKE_BINARY_DIR} --check)
set_tests_properties(bench_native_agree PROPERTIES LABELS "e2e")
