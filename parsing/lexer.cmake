# The lexer, the unused-variable pass and the reader of marshalled trees.
target_sources(virla_parsing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unused_var.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ast_reader.cpp)
# The lexer's token loop is the hot path of lexing.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/lexer.cpp PROPERTIES COMPILE_OPTIONS "-O3")
