# Bytecode generation of a generated unit of a million Lambda nodes and of
# two million, to a ".zvo".
virla_add_bench(NAME bytegen_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bytegen_bench.cpp LIBS virla_bytecomp)
