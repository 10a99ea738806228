# MD5, the structural-hash mixing steps and the variant-label hash; the
# report of a failed internal check.
target_sources(virla_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check.cpp)
