# Checking a large unit signature against its interface.
virla_add_bench(NAME includemod_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/includemod_bench.cpp LIBS virla_typing)
