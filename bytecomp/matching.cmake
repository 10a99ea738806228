# The pattern-matching compiler (one module behind bytecomp/matching.h).
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/matching_compile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching_divide.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching_split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching_tests.cpp)
