# Pages of anonymous mappings filled ahead of need on a thread of their own,
# for the compilers' arenas.
target_sources(virla_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/page_supply.cpp)
