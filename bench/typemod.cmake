# virlaopt -c on a generated interface of 20,000 items and of its double.
virla_add_bench(NAME typemod_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typemod_bench.cpp)
add_dependencies(typemod_bench virlaopt)
