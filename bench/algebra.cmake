# The instance test, equality, non-dependent copies, the largest supertype
# and subtyping on large types, each at a size and its double.
virla_add_bench(NAME algebra_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/algebra_bench.cpp LIBS virla_typing)
