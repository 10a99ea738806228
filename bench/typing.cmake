# Reading and looking up a large compiled interface.
virla_add_bench(NAME env_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/env_bench.cpp LIBS virla_typing)
