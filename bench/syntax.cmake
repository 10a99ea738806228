# The lexer and the parser on a generated 100,000-line source.
virla_add_bench(NAME syntax_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/syntax_bench.cpp
  LIBS virla_parsing)
