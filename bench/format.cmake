# The pretty-printer on a long document, and formatted output.
virla_add_bench(NAME format_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_bench.cpp LIBS virla_utils)
