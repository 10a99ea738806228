# The pattern-matching compiler on large matchings (10,000 constructors,
# 2,000 rows of 8-column tuples, deep or-patterns), each at a size and its
# double.
virla_add_bench(NAME matching_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/matching_bench.cpp LIBS virla_bytecomp virla_typing)
