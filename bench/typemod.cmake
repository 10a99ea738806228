# virlac -c on a generated interface of varied items of 100,000 lines and of
# its double, and on the library's interfaces.
virla_add_bench(NAME typemod_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/typemod_bench.cpp LIBS virla_parsing)
target_compile_definitions(typemod_bench PRIVATE VIRLA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(typemod_bench virlac stdlib_implementations)
