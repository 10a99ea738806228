# Expression, declaration, module and class typing of a generated program of
# varied code, by phase, in the compiler's own process.
virla_add_bench(NAME typecore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/typecore_bench.cpp
  LIBS virla_typing virla_parsing)
target_compile_definitions(typecore_bench PRIVATE VIRLA_LIBDIR="${VIRLA_LIBDIR}")
add_dependencies(typecore_bench stdlib_implementations)
# virlac -i on a generated program of varied code of 100,000 lines and of its
# double, and on the library's implementations.
virla_add_bench(NAME typeprog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/typeprog_bench.cpp LIBS virla_parsing)
target_compile_definitions(typeprog_bench PRIVATE VIRLA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(typeprog_bench virlac stdlib_implementations)
