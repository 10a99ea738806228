# Expression typing of a generated 100,000-line program, by phase.
virla_add_bench(NAME typecore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/typecore_bench.cpp
  LIBS virla_typing virla_type_reader)
# virlaopt -i on a generated program of 100,000 lines and of its double.
virla_add_bench(NAME typeprog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/typeprog_bench.cpp)
add_dependencies(typeprog_bench virlaopt)
