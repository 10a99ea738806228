# The whole bytecode compile (virlac -c) of a generated 100,000-line
# program and of its double.
virla_add_bench(NAME translate_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate_bench.cpp)
add_dependencies(translate_bench virlac)
