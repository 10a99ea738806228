# The match analyses on large matchings (2,000 constructors, 200 rows of
# 8-column tuples).
virla_add_bench(NAME parmatch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/parmatch_bench.cpp LIBS virla_typing)
