# Emitting a large unit and linking many units.
virla_add_bench(NAME bytelink_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bytelink_bench.cpp LIBS virla_bytecomp)
