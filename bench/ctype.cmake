# Instantiation and unification of large types (arrow chains, objects,
# variant rows), each at a size and its double.
virla_add_bench(NAME ctype_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctype_bench.cpp LIBS virla_typing)
