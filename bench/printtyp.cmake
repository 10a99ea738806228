# Printing the signature of a large generated interface.
virla_add_bench(NAME printtyp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/printtyp_bench.cpp LIBS virla_typing)
