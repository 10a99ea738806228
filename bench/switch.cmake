# Planning and compiling integer switches of 10 to 10,000 cases.
virla_add_bench(NAME switch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/switch_bench.cpp LIBS virla_bytecomp)
