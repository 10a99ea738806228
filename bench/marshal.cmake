# Writing and reading a large marshalled value.
virla_add_bench(NAME marshal_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/marshal_bench.cpp LIBS virla_utils)
