# Regular-expression literals: lexer, analysis and pattern text.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/regexp.cpp
)
