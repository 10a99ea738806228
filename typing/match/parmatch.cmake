# The pattern algebra, the matrix primitives and the match analyses.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parmatch_algebra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parmatch_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parmatch_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parmatch_check.cpp
)
